/*
 * Runs a search of the scan list from the main window. RunSearch locks the controls and hands
 * SearchRun this controller as its observer. The run appends each hit to the lists, keeps only the
 * latest progress and counts unreadable files. It polls StopFlag, which the Stop button raises.
 * The run ends either quietly after a cancel or with a verdict box that also reads the unlisted
 * folders of the last scan-list build.
 */
#include "app/SearchController.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "app/BusyAnimation.h"
#include "app/CommandTexts.h"
#include "app/DriveSelector.h"
#include "app/MainWindow.h"
#include "app/PathListItems.h"
#include "app/ScanListBuilder.h"
#include "kit/Pointers.h"
#include "platform/platform.h"

namespace vorlin {

SearchController::SearchController(Platform& platform, BusyFrame& frame, MainWindow& window,
                                   const UnlistedFolders& unlistedFolders, QObject* parent)
    : QObject(parent),
      platform_(platform),
      frame_(frame),
      window_(window),
      unlistedFolders_(unlistedFolders) {
    connect(window.Command1, &QPushButton::clicked, this, &SearchController::RunSearch);
    connect(window.Command3, &QPushButton::clicked, this, &SearchController::Stop);
}

// Everything from the previous run is cleared first (both result lists, the unreadable-file count,
// any unshown progress), so that the verdict counts only this run. FrameCounter 0 restarts the
// busy animation that Timer1 steps.
void SearchController::RunSearch() {
    frame_.FrameCounter = 0;
    window_.Timer1->start();
    setSearching(true);
    window_.Command4->setEnabled(false);
    setPointer(&window_, kPointerArrowHourglass);
    window_.List2->clear();
    window_.list3->clear();
    unsearchedFiles_ = {};
    unshownProgress_.reset();

    // Held for the whole run, which processes events between its windows.
    const std::shared_ptr<const Matcher> matcher = window_.lists().matcher;
    SearchRun run(platform_.files, *matcher);
    const SearchOutcome outcome =
        run.run(window_.lists().List1, window_.Check1->isChecked(), *this);
    // Progress is painted only during event passes, so the last file's position may still be
    // unshown when the run returns; a cancelled end then overwrites both fields.
    showProgress();
    if (outcome == SearchOutcome::Cancelled) {
        cancelledEnd();
    } else {
        normalEnd();
    }
}

void SearchController::Stop() {
    // This only raises the flag. The run sees it at its next stopRequested call, and cancelledEnd
    // lowers it again.
    StopFlag = 1;
}

void SearchController::setSearching(bool searching) {
    window_.Command1->setEnabled(!searching);
    // The Stop button is about to go off: the Search button takes its focus, rather than the file
    // box, which would show its text selected.
    if (!searching && window_.Command3->hasFocus()) {
        window_.Command1->setFocus();
    }
    window_.Command3->setEnabled(searching);
    window_.Check1->setEnabled(!searching);
    window_.Drive1->setEnabled(!searching);
    window_.List2->setEnabled(!searching);
    window_.list3->setEnabled(!searching);
    window_.Search->setEnabled(!searching);
}

void SearchController::normalEnd() {
    setSearching(false);
    setPointer(&window_, kPointerDefault);
    window_.Timer1->stop();

    // A run counts as clean only if both lists are empty. A generic hit, for example, adds a row
    // to List2 but none to list3, and that alone makes the verdict infected.
    const bool clean = window_.List2->count() == 0 && window_.list3->count() == 0;
    std::string verdict(clean ? commands::kVerdictClean : commands::kVerdictInfected);
    // Only the first remembered folder goes in as the example, or an empty string when none was
    // kept. The count still carries the total, so it may exceed the remembered paths.
    const std::string note = unsearchedNote(
        unsearchedFiles_,
        {unlistedFolders_.count,
         unlistedFolders_.first.empty() ? std::string() : unlistedFolders_.first.front()});
    if (!note.empty()) {
        verdict += '\r';
        verdict += note;
    }
    platform_.messages.show(verdict, MessageButtons::Ok,
                            clean ? MessageIcon::Information : MessageIcon::Critical,
                            commands::kApplicationTitle);
}

void SearchController::cancelledEnd() {
    window_.Text1->setText(QString::fromUtf8(commands::kSearchCancelled));
    window_.label2->setText(QString::fromUtf8(commands::kIdle));
    StopFlag = 0;
    setSearching(false);
    setPointer(&window_, kPointerDefault);
    window_.Timer1->stop();
}

// When progress is waiting, showProgress is handed to the platform's event pass; otherwise the
// plain pass runs and nothing is repainted.
void SearchController::processPendingEvents() {
    if (unshownProgress_) {
        platform_.events.processPendingEventsShowing([this] { showProgress(); });
    } else {
        platform_.events.processPendingEvents();
    }
}

bool SearchController::stopRequested() {
    return StopFlag == 1;
}

void SearchController::found(const SearchHit& hit) {
    if (hit.kind != HitKind::Generic) {
        appendEntry(window_.list3, foundEntry(hit.pattern));
    }
    appendEntry(window_.List2, hit.path);
}

// Each call overwrites the stored values. If 500 files are searched between two event passes, only
// the 500th is ever displayed.
void SearchController::fileSearched(std::size_t index, std::size_t lastIndex,
                                    std::string_view path) {
    if (!unshownProgress_) {
        unshownProgress_.emplace();
    }
    unshownProgress_->index = index;
    unshownProgress_->lastIndex = lastIndex;
    unshownProgress_->path.assign(path);
}

void SearchController::showProgress() {
    if (!unshownProgress_) {
        return;
    }
    const Progress& progress = *unshownProgress_;
    window_.label2->setText(
        QString::fromStdString(progressText(progress.index, progress.lastIndex)));
    window_.Text1->setText(displayPath(progress.path));
    window_.Text1->setCursorPosition(0);
    unshownProgress_.reset();
}

void SearchController::fileNotSearched(std::string_view path, std::error_code /*error*/) {
    // The post-increment tests the old count, so only the first unreadable file becomes the
    // example; the error itself is not kept.
    if (unsearchedFiles_.count++ == 0) {
        unsearchedFiles_.example = path;
    }
}

}  // namespace vorlin
