#include "app/ExplainCommand.h"

#include <QListWidget>
#include <QPushButton>
#include <cctype>

#include "app/CommandTexts.h"
#include "app/MainWindow.h"
#include "app/PathListItems.h"
#include "engine/explain.h"
#include "engine/matcher.h"
#include "engine/texts.h"
#include "image_drive/protocol/image_errors.h"
#include "kit/Pointers.h"
#include "platform/platform.h"

namespace vorlin {

ExplainCommand::ExplainCommand(Platform& platform, MainWindow& window, QObject* parent)
    : QObject(parent), platform_(platform), window_(window) {
    connect(window.Command4, &QPushButton::clicked, this, &ExplainCommand::Click);
}

void ExplainCommand::Click() {
    // With nothing selected (after an erase) the question is still asked, about no file: the
    // explanation is the unknown-program text and Yes erases nothing.
    const std::optional<int> row = selectedRow();
    const std::string path = row ? entryBytes(window_.List2->item(*row)) : std::string();
    setPointer(&window_, kPointerHourglass);
    if (namesRegistryFile(path)) {
        setPointer(&window_, kPointerDefault);
        platform_.messages.show(commands::kRegistryRefusal, MessageButtons::Ok, MessageIcon::None,
                                commands::kApplicationTitle);
        return;
    }

    std::string explanation(texts::kUnknownProgram);
    if (row) {
        // A scanner of its own: the matcher is shared, the scratch space is not.
        const std::shared_ptr<const Matcher> matcher = window_.lists().matcher;
        WindowScanner scanner(*matcher);
        explanation = explainFile(platform_.files, scanner, path);
    }
    setPointer(&window_, kPointerDefault);
    // A file on a disk image cannot be erased, which is known before asking: one box says so.
    if (row && onDiskImage(path)) {
        std::string message = explanation;
        message += '\r';
        message += commands::failureReason(make_error_code(ImageError::read_only_image));
        platform_.messages.show(message, MessageButtons::Ok, MessageIcon::Critical,
                                commands::kConfirmTitle);
        return;
    }
    const MessageAnswer answer =
        platform_.messages.show(eraseQuestion(explanation), MessageButtons::YesNo,
                                MessageIcon::Critical, commands::kConfirmTitle);
    if (answer == MessageAnswer::Yes && row && !isRegistryPath(path)) {
        erase(*row, path);
    }
    window_.List2->update();
    if (window_.List2->count() == 0) {
        window_.Command4->setEnabled(false);
    }
}

bool ExplainCommand::onDiskImage(const std::string& path) const {
    const bool hasDrive = path.size() >= 2 && path[1] == ':';
    return hasDrive && platform_.files.isDiskImage(
                           static_cast<char>(std::tolower(static_cast<unsigned char>(path[0]))));
}

std::optional<int> ExplainCommand::selectedRow() const {
    std::optional<int> row;
    for (int i = 0; i < window_.List2->count(); ++i) {
        if (window_.List2->item(i)->isSelected()) {
            row = i;
        }
    }
    return row;
}

// Removes the entry only when the file is gone: an entry that stays tells the truth about a file
// that is still there. A file already gone (the same path listed twice, erased before) is what
// the user asked for, so its entry goes without a message.
void ExplainCommand::erase(int row, const std::string& path) {
    const std::error_code error = platform_.files.remove(path);
    if (error && error != std::errc::no_such_file_or_directory) {
        std::string message(commands::kEraseFailed);
        message += '\r';
        message += path;
        message += '\r';
        message += commands::failureReason(error);
        platform_.messages.show(message, MessageButtons::Ok, MessageIcon::Exclamation,
                                commands::kApplicationTitle);
        return;
    }
    delete window_.List2->takeItem(row);
    window_.List2->clearSelection();
}

}  // namespace vorlin
