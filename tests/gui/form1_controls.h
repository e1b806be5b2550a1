/*
 * Gives tests typed pointers to the main window's controls, found by object name through
 * findControl, which throws std::logic_error when no child of that name and type exists.
 * Form1Controls does every lookup once, in its constructor; a test builds it from a shown or
 * unshown window and then only reads its fields. The pointers are not owned: they point at the
 * window's own children, so they are valid only while the window lives.
 */
#pragma once
// The main window's controls found by their object names, as a user's script sees the window;
// the window keeps its members to itself. A control missing or of another kind fails the test
// that asks for the window.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>
#include <string>

#include "app/DriveSelector.h"
#include "kit/PictureBox.h"

namespace vorlin::testing {

// The child of `window` named `name`, of the kind `Control`.
template <typename Control>
Control* findControl(const QObject& window, const char* name) {
    // findChild searches every descendant, not only direct children, and matches name and type
    // together. A child with the right name but another type therefore counts as missing.
    auto* found = window.findChild<Control*>(QString::fromLatin1(name));
    if (found == nullptr) {
        // Throwing instead of returning null makes a missing control fail the test at
        // construction, not as a null dereference later.
        throw std::logic_error(std::string("the window has no control named ") + name);
    }
    return found;
}

// The initializers run in member declaration order, and the first failed lookup throws out of the
// constructor, so no half-filled Form1Controls ever exists.
struct Form1Controls {
    explicit Form1Controls(const QMainWindow& w)
        : Frame3(findControl<QGroupBox>(w, "Frame3")),
          Picture5(findControl<PictureBox>(w, "Picture5")),
          Frame1(findControl<QGroupBox>(w, "Frame1")),
          Label3(findControl<QLabel>(w, "Label3")),
          Label5(findControl<QLabel>(w, "Label5")),
          Drive1(findControl<DriveSelector>(w, "Drive1")),
          Label4(findControl<QLabel>(w, "Label4")),
          Text1(findControl<QLineEdit>(w, "Text1")),
          label2(findControl<QLabel>(w, "label2")),
          Check1(findControl<QCheckBox>(w, "Check1")),
          Command1(findControl<QPushButton>(w, "Command1")),
          Command3(findControl<QPushButton>(w, "Command3")),
          Frame2(findControl<QGroupBox>(w, "Frame2")),
          list3(findControl<QListWidget>(w, "list3")),
          Label7(findControl<QLabel>(w, "Label7")),
          List2(findControl<QListWidget>(w, "List2")),
          Command4(findControl<QPushButton>(w, "Command4")),
          Picture1(findControl<QLabel>(w, "Picture1")),
          Picture2(findControl<QLabel>(w, "Picture2")),
          Picture3(findControl<QLabel>(w, "Picture3")),
          Picture4(findControl<QLabel>(w, "Picture4")),
          Frame4(findControl<QGroupBox>(w, "Frame4")),
          Label1(findControl<QLabel>(w, "Label1")),
          Picture6(findControl<PictureBox>(w, "Picture6")),
          Timer1(findControl<QTimer>(w, "Timer1")),
          Timer2(findControl<QTimer>(w, "Timer2")),
          File(findControl<QMenu>(w, "File")),
          Search(findControl<QAction>(w, "Search")),
          scanfile(findControl<QAction>(w, "scanfile")),
          save(findControl<QAction>(w, "save")),
          visit(findControl<QAction>(w, "visit")),
          sep1(findControl<QAction>(w, "sep1")),
          Exit(findControl<QAction>(w, "Exit")),
          Help(findControl<QMenu>(w, "Help")),
          Manual(findControl<QAction>(w, "Manual")),
          About(findControl<QAction>(w, "About")) {}

    // Each field points at a widget the window owns; the struct never deletes it.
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
    // Timers and actions are plain QObjects rather than widgets; findChild still reaches them as
    // long as they are descendants of the window.
    QTimer* Timer1;
    QTimer* Timer2;
    // Menus are found anywhere below the window, menu bar included, by their object names.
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
};

}  // namespace vorlin::testing
