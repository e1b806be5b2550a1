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

    // Controls, by their names.
    QGroupBox* Frame3;
    PictureBox* Picture5;
    QGroupBox* Frame1;
    QLabel* Label3;
    QLabel* Label5;
    DriveSelector* Drive1;
    QLabel* Label4;
    QLineEdit* Text1;
    QLabel* label2;
    QCheckBox* Check1;
    QPushButton* Command1;
    QPushButton* Command3;
    QGroupBox* Frame2;
    QListWidget* list3;
    QLabel* Label7;
    QListWidget* List2;
    QPushButton* Command4;
    QLabel* Picture1;
    QLabel* Picture2;
    QLabel* Picture3;
    QLabel* Picture4;
    QGroupBox* Frame4;
    QLabel* Label1;
    PictureBox* Picture6;
    QTimer* Timer1;
    QTimer* Timer2;

    // Menus and their items.
    QMenu* File;
    QAction* Search;
    QAction* scanfile;
    QAction* save;
    QAction* visit;
    QAction* sep1;
    QAction* Exit;
    QMenu* Help;
    QAction* Manual;
    QAction* About;

  private:
    void buildControls(QWidget* client);
    void buildMenus();

    HiddenLists lists_;
};

}  // namespace vorlin
