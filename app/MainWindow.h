#pragma once
// The main window `Form1`: its controls at their places, with the names the rest of the program
// and the tests find them by. Behaviour is attached by the commands and controllers that own it.
#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "engine/matcher.h"
#include "engine/path_list.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;

namespace vorlin {

class DriveSelector;
class PictureBox;

// The lists the window holds but never shows.
struct HiddenLists {
    PathList List1;                  // scan list
    std::vector<std::string> List4;  // signature list
    // Compiled from List4 once at start-up, before the window is shown; read-only and shared by
    // the search and the explain command.
    std::shared_ptr<const Matcher> matcher;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    HiddenLists& lists() { return lists_; }

    // Controls, by the names the design gives them; what each one is for. The controllers reach
    // them here; tests find them by object name.
    PictureBox* Picture5;   // the sponsor's banner (in Frame3); a click visits the sponsor
    QLabel* Label5;         // the rim around Drive1, which carries the drive's QuickHelp
    DriveSelector* Drive1;  // the last drive to search: the scan list runs from C: up to it
    QLineEdit* Text1;       // the path being searched now ("Nothing yet..." before a search)
    QLabel* label2;         // the search's progress beside Text1, or the idle text
    QCheckBox* Check1;      // Super-Detective mode: 16-bit texts and the monitoring words too
    QPushButton* Command1;  // Search: starts the search
    QPushButton* Command3;  // Stop: ends a running search
    QListWidget* list3;     // the spy programs found: "Found " and the program's name
    QListWidget* List2;     // the files in which they were found, in the search's order
    QPushButton* Command4;  // "Explain and optionally erase file" for the entry chosen in List2
    QLabel* Picture1;       // the four frames of the busy animation beside the results; one
    QLabel* Picture2;       //   shows at a time, stepped by Timer1 while a search runs
    QLabel* Picture3;
    QLabel* Picture4;
    QLabel* Label1;        // the QuickHelp text for the control under the pointer (in Frame4)
    PictureBox* Picture6;  // the logo strip at the right; a click opens the home page
    QTimer* Timer1;        // steps the busy animation while a search runs
    QTimer* Timer2;        // rotates the sponsor's banners

    // Menus' items.
    QAction* Search;    // File > Search System: runs the search
    QAction* scanfile;  // File > Scan Single File: launches fileprobe's window
    QAction* save;      // File > Save Results: appends the results to the report
    QAction* visit;     // File > Visit Current Sponsor: the same as a click on Picture5
    QAction* Exit;      // File > Exit Vorlin: closes the window, which ends the program
    QAction* Manual;    // Help > Manual: the help file
    QAction* About;     // Help > About: the About window

  private:
    void buildControls(QWidget* client);
    void buildMenus();

    // Frames, captions and menus no controller needs; they keep their object names.
    QGroupBox* Frame3;  // "Please Visit Our Sponsor While Searching", around Picture5
    QGroupBox* Frame1;  // "Setup": the drive, the search line, Super-Detective and the buttons
    QLabel* Label3;     // "Last drive to be searched for snoopware:", before Drive1
    QLabel* Label4;     // "Searching", before Text1
    QGroupBox* Frame2;  // "Search Results": list3, List2, Command4 and the animation
    QLabel* Label7;     // "Files which may be associated with Snoopware:", above List2
    QGroupBox* Frame4;  // "QuickHelp", around Label1
    QMenu* File;        // the File menu
    QAction* sep1;      // the line before Exit in the File menu
    QMenu* Help;        // the Help menu

    HiddenLists lists_;
};

}  // namespace vorlin
