#include "app/SaveResultsCommand.h"

#include <QAction>

#include "app/CommandTexts.h"
#include "app/MainWindow.h"
#include "app/PathListItems.h"
#include "engine/results_report.h"
#include "platform/platform.h"

namespace vorlin {

SaveResultsCommand::SaveResultsCommand(Platform& platform, MainWindow& window, QObject* parent)
    : QObject(parent), platform_(platform), window_(window) {
    connect(window.save, &QAction::triggered, this, &SaveResultsCommand::Click);
}

// The report has a file of its own, so a save in the middle of a search leaves the search's file
// alone. A failure is said as such: the user must not believe the results are on the desktop.
void SaveResultsCommand::Click() {
    const std::string path = reportPath(platform_.files, platform_.process.userName());
    const std::error_code error = appendResultsReport(
        platform_.files, platform_.clock, entriesOf(window_.list3), entriesOf(window_.List2), path);
    if (!error) {
        platform_.messages.show(commands::kReportSaved, MessageButtons::Ok, MessageIcon::None,
                                commands::kApplicationTitle);
        return;
    }
    std::string message(commands::kSaveFailed);
    message += path;
    message += ":\r";
    message += error == std::errc::too_many_symbolic_link_levels
                   ? std::string(commands::kReportIsALink)
                   : commands::failureReason(error);
    platform_.messages.show(message, MessageButtons::Ok, MessageIcon::Exclamation,
                            commands::kApplicationTitle);
}

}  // namespace vorlin
