#include "sponsor/SponsorBanners.h"

#include <QAction>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <string>

#include "engine/text_lines.h"
#include "engine/whole_file.h"
#include "kit/PictureBox.h"
#include "platform/platform.h"
#include "sponsor/SponsorLimits.h"

namespace vorlin {
namespace {

constexpr std::string_view kPictureExtension = ".bmp";
constexpr std::string_view kLinkExtension = ".txt";
constexpr std::string_view kRotationBaseName = "banner";
constexpr int kRotationSlots = 5;

std::string sponsorFile(Process& process, std::string_view baseName, std::string_view extension) {
    std::string name(baseName);
    name += extension;
    return programFile(process.programFolder(), name);
}

}  // namespace

SponsorBanners::SponsorBanners(Platform& platform, QObject* parent)
    : QObject(parent), platform_(platform) {}

void SponsorBanners::LoadSponsorBanner(std::string_view baseName, QLabel* box) {
    const WholeFile picture =
        readWholeFile(platform_.files, sponsorFile(platform_.process, baseName, kPictureExtension),
                      kMaxBannerPictureBytes);
    QPixmap pixmap;
    if (!picture.error && box != nullptr &&
        pixmap.loadFromData(reinterpret_cast<const uchar*>(picture.bytes.data()),
                            static_cast<uint>(picture.bytes.size()))) {
        box->setPixmap(pixmap);
    }

    // Only the start of the link file is read, one byte past the longest link, and the file is
    // closed before anything else runs. An empty file has no first line, and a first line longer
    // than the longest link is not taken: both leave the link as it was.
    const WholeFile link =
        readFileStart(platform_.files, sponsorFile(platform_.process, baseName, kLinkExtension),
                      kMaxLinkFileBytes + 1);
    if (link.error) {
        return;
    }
    FirstLine first = firstLine(link.bytes);
    if (first.found && first.text.size() <= kMaxLinkFileBytes) {
        SponsorLink = std::move(first.text);
    }
}

void SponsorBanners::rotate(QLabel* box) {
    // Re-seeded right before its one draw, so the slot depends on the time of the tick alone.
    platform_.random.seed(platform_.clock.secondsSinceMidnight());
    const float r = platform_.random.next();
    const int slot = static_cast<int>(r * static_cast<float>(kRotationSlots)) + 1;
    std::string baseName(kRotationBaseName);
    baseName += std::to_string(slot);
    LoadSponsorBanner(baseName, box);
}

void SponsorBanners::OpenSponsorLink() {
    platform_.opener.open(SponsorLink);
}

void SponsorBanners::attach(PictureBox* banner, QTimer* rotationTimer, QAction* visitCommand) {
    connect(rotationTimer, &QTimer::timeout, this, [this, banner] { rotate(banner); });
    connect(banner, &PictureBox::clicked, this, &SponsorBanners::OpenSponsorLink);
    connect(visitCommand, &QAction::triggered, this, &SponsorBanners::OpenSponsorLink);
    rotationTimer->start();
}

void SponsorBanners::attachSplash(PictureBox* picture3) {
    connect(picture3, &PictureBox::clicked, this, &SponsorBanners::OpenSponsorLink);
}

}  // namespace vorlin
