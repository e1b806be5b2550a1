/*
 * Builds the single-file scan window, whose choose button and drag-and-drop both lead to loadFile.
 * loadFile resolves the host path, runs reportOnFile with the setup's matcher and hands the result
 * to showReport. clearReport runs at the start of each load, so an earlier file's findings never
 * stay beside a new file's path. Without a matcher, the constructor shows why, disables the button
 * and refuses drops, and loadFile returns at once, so a direct call does nothing either.
 */
#include "tools/fileprobe/window/probe_window.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "engine/texts.h"
#include "kit/ClassicLook.h"
#include "tools/fileprobe/printing/line_escaping.h"
#include "tools/fileprobe/searching/read_problem.h"
#include "tools/fileprobe/walking/host_paths.h"
#include "tools/fileprobe/watch/default_folders.h"
#include "tools/fileprobe/window/window_texts.h"

namespace vorlin::fileprobe {
namespace {

constexpr QSize kInitialSize(520, 360);
// Point size of the bold face used for the explanation, the window's main verdict line.
constexpr double kVerdictPoints = 8.25;

// Uses both the pointer and the length, so a view that is not null-terminated converts correctly.
QString qtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The first local file of a drag, or an empty text.
QString droppedFile(const QMimeData* data) {
    if (data == nullptr) {
        return {};
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            return url.toLocalFile();
        }
    }
    return {};
}

}  // namespace

ProbeWindow::ProbeWindow(FileSystem& files, ProbeSetup setup, QWidget* parent)
    : QWidget(parent),
      files_(files),
      setup_(std::move(setup)),
      chooseButton_(new QPushButton(qtText(kChooseButton), this)),
      pathLabel_(new QLabel(qtText(kDropPrompt), this)),
      explanationLabel_(new QLabel(this)),
      sizeLabel_(new QLabel(this)),
      statusLabel_(new QLabel(this)),
      findingsList_(new QTreeWidget(this)) {
    setObjectName("ProbeWindow");
    setWindowTitle(qtText(kWindowTitle));
    setAcceptDrops(true);
    resize(kInitialSize);

    chooseButton_->setObjectName("chooseButton");
    pathLabel_->setObjectName("pathLabel");
    explanationLabel_->setObjectName("explanationLabel");
    sizeLabel_->setObjectName("sizeLabel");
    statusLabel_->setObjectName("statusLabel");
    findingsList_->setObjectName("findingsList");
    // The size label is left out, while these three can hold long paths or problem texts. They
    // wrap rather than widen the window, and the user can select and copy them.
    for (QLabel* label : {pathLabel_, explanationLabel_, statusLabel_}) {
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // The classic bitmap face has no bold; the kit's bold face stands in for it.
    explanationLabel_->setFont(msSansSerif(kVerdictPoints, true));
    findingsList_->setRootIsDecorated(false);
    findingsList_->setHeaderLabels(
        {qtText(kSignatureColumn), qtText(kWindowColumn), qtText(kTextColumn)});
    // The signature column takes any spare width, and the other two keep their own widths.
    findingsList_->header()->setSectionResizeMode(0, QHeaderView::Stretch);

    auto* closeButton = new QPushButton(qtText(kCloseButton), this);
    closeButton->setObjectName("closeButton");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chooseButton_);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pathLabel_);
    layout->addWidget(explanationLabel_);
    layout->addWidget(sizeLabel_);
    // Stretch factor 1 gives all spare height to the findings list, while the labels keep their
    // natural height.
    layout->addWidget(findingsList_, 1);
    layout->addWidget(statusLabel_);
    layout->addLayout(buttons);

    connect(chooseButton_, &QPushButton::clicked, this, &ProbeWindow::chooseFile);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // Esc closes it, as it closes a dialog and the help viewer.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);

    // The setup problem passes through terminalSafe before it is shown. Refusing drops here keeps
    // a dropped file from reaching loadFile, just as disabling the button keeps the chooser
    // closed.
    if (!setup_.matcher) {
        statusLabel_->setText(qtText(texts::kSetupFailure) + '\n' +
                              qtText(terminalSafe(setup_.problem)));
        chooseButton_->setEnabled(false);
        setAcceptDrops(false);
    }
}

ProbeWindow::~ProbeWindow() = default;

void ProbeWindow::loadFile(const QString& hostPath) {
    if (!setup_.matcher) {
        return;
    }
    // Cleared before anything new is shown, so an early return below still leaves no rows from the
    // previous file.
    clearReport();
    // encodeName gives the file name in the local file-name encoding. These are the bytes the host
    // path functions and quoteName work on.
    const std::string hostBytes = QFile::encodeName(hostPath).toStdString();
    pathLabel_->setText(qtText(quoteName(hostBytes)));
    const ResolvedHostPath resolved = resolveHostPath(hostBytes);
    // On a resolution error only the status line is filled, and reportOnFile is never called.
    if (resolved.error) {
        statusLabel_->setText(qtText(kCannotRead) + qtText(readProblemText(resolved.error)));
        return;
    }
    // reportOnFile runs synchronously on the GUI thread, so the wait cursor covers the whole read.
    // It is restored before the report is drawn.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const FileReport report =
        reportOnFile(files_, *setup_.matcher, pathTextForHostPath(resolved.hostPath));
    QApplication::restoreOverrideCursor();
    showReport(report);
}

void ProbeWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Accepting only when a local file is present makes Qt show the refusal cursor for anything
    // else. dropEvent checks the data again for itself.
    if (!droppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void ProbeWindow::dropEvent(QDropEvent* event) {
    const QString path = droppedFile(event->mimeData());
    if (!path.isEmpty()) {
        event->acceptProposedAction();
        loadFile(path);
    }
}

void ProbeWindow::chooseFile() {
    // decodeName reverses the encodeName step in loadFile for the start folder. An empty result
    // means the dialog was cancelled, and the current report stays.
    const QString path = QFileDialog::getOpenFileName(
        this, qtText(kWindowTitle),
        QFile::decodeName(QByteArray::fromStdString(chooserStartFolder())));
    if (!path.isEmpty()) {
        loadFile(path);
    }
}

void ProbeWindow::clearReport() {
    explanationLabel_->clear();
    sizeLabel_->clear();
    statusLabel_->clear();
    findingsList_->clear();
}

void ProbeWindow::showReport(const FileReport& report) {
    // The explanation, size and findings list stay empty here, as loadFile cleared them.
    if (!report.readable) {
        statusLabel_->setText(qtText(kCannotRead) + qtText(report.problem));
        return;
    }
    explanationLabel_->setText(qtText(report.explanation));
    sizeLabel_->setText(qtText(kSizeCaption) + qtText(sizeText(report.size)));
    // A readable report can still carry a problem. The rows found before reading stopped are shown
    // along with it.
    if (!report.problem.empty()) {
        statusLabel_->setText(qtText(kReadStopped) + qtText(report.problem));
    }
    // The items are gathered and added in one call, and the tree widget then owns them.
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(report.rows.size()));
    for (const ReportRow& row : report.rows) {
        items.push_back(new QTreeWidgetItem(
            {qtText(row.signature), QString::number(row.windowNumber), qtText(row.textKind)}));
    }
    findingsList_->addTopLevelItems(items);
}

}  // namespace vorlin::fileprobe
