#pragma once
// The main window with the controllers behind its search, commands, explain and save, over a
// drive that the test chooses (an in-memory one, or a temporary Wine prefix) and fakes for
// everything else. Faults are planted through `files`; `events` is where a test acts in the
// middle of a search, as a user's click would.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/BusyAnimation.h"
#include "app/DriveSelector.h"
#include "app/ExplainCommand.h"
#include "app/MainCommands.h"
#include "app/MainWindow.h"
#include "app/PathListItems.h"
#include "app/SaveResultsCommand.h"
#include "app/ScanListBuilder.h"
#include "app/SearchController.h"
#include "engine/matcher.h"
#include "kit/Pointers.h"
#include "platform/platform.h"
#include "tests/gui/form1_controls.h"
#include "tests/support/fake_platform.h"
#include "tests/support/fault_injecting_file_system.h"

namespace vorlin::testing {

class MainWindowHarness : public FakePlatform {
  public:
    explicit MainWindowHarness(FileSystem& drive, std::string programFolder = "/opt/vorlin")
        : FakePlatform(drive, std::move(programFolder)),
          search(platform, frame, window, unlisted),
          commands(platform, window, search),
          explain(platform, window),
          save(platform, window) {
        // The start-up compiles the matcher before the window can be used.
        setSignatures({});
    }

    void setSignatures(std::vector<std::string> signatures) {
        HiddenLists& lists = window.lists();
        lists.List4 = signatures;
        lists.matcher = std::make_unique<Matcher>(std::move(signatures));
    }
    void setScanList(std::initializer_list<std::string> paths) {
        PathList& list = window.lists().List1;
        list.clear();
        for (const std::string& path : paths) {
            list.push_back(path);
        }
    }
    // Fills List2 as a search would, without running one; Command4 stays off.
    void setAssociatedFiles(std::initializer_list<std::string> paths) {
        form.List2->clear();
        for (const std::string& path : paths) {
            appendEntry(form.List2, path);
        }
    }
    // A click on entry `row` of List2, as the user makes it.
    void selectFile(int row) { form.List2->setCurrentRow(row); }

    std::vector<std::string> programsFound() const { return entriesOf(form.list3); }
    std::vector<std::string> associatedFiles() const { return entriesOf(form.List2); }
    std::string lastMessage() const {
        return messages.shown().empty() ? std::string() : messages.shown().back().text;
    }

    BusyFrame frame;
    UnlistedFolders unlisted;
    MainWindow window;
    Form1Controls form{window};
    SearchController search;
    MainCommands commands;
    ExplainCommand explain;
    SaveResultsCommand save;
};

}  // namespace vorlin::testing
