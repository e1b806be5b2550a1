#pragma once
// The QuickHelp panel: pointer movement over twelve of the main window's controls shows that
// control's help text in the panel's label, Label1. Nothing else changes the text, and a control
// that is disabled, or sits in a disabled window, shows none.
#include <QHash>
#include <QObject>
#include <QString>
#include <string_view>

#include "app/MainWindowTexts.h"

class QWidget;

namespace vorlin {

class MainWindow;

namespace quickhelp {

inline constexpr std::string_view kDrive =
    "Choose the last drive that you want Vorlin to search for spy programs.  Normally drive C is "
    "enough to find most spyware.";
inline constexpr std::string_view kFileBox =
    "This is the current file being searched by Vorlin for evidence of Spyware.";
inline constexpr std::string_view kProgress =
    "This shows you what file of the total Vorlin is currently searching.";
inline constexpr std::string_view kSuperDetective =
    "SuperDetective is slower but searches more thoroughly.  SuperDetective may turn up many "
    "false alarms.  Most people will not need to use SuperDetective.";
inline constexpr std::string_view kSearch =
    "Click this button to begin searching your system for spy programs.  Any spy programs found "
    "will show up in the search results area immediately.";
inline constexpr std::string_view kStop =
    "When Vorlin is searching, click this button to stop the search.  The next search will start "
    "over.";
inline constexpr std::string_view kProgramsFound =
    "These are the spy programs found on your system.  It is strongly recommended that they are "
    "uninstalled using their uninstaller.";
inline constexpr std::string_view kAssociatedFiles =
    "This is a list of files which Vorlin thinks are part of a spy program listed above.  Click "
    "the button to the right to delete the selected file.";
inline constexpr std::string_view kExplain =
    "Click this button to erase a file which may be part of a spy program.";
inline constexpr std::string_view kSponsor =
    "This is our sponsor.  In order for Vorlin to be free for you to use, advertisers are allowed "
    "to place an ad in this area of Vorlin.";
inline constexpr std::string_view kLogo =
    "You are using Vorlin Corporate.  This version of Vorlin can search, erase and save the "
    "results of a search.";
// Pointing at the panel's label itself brings back the text it starts with.
inline constexpr std::string_view kInitial = form1::kInitialHelp;

}  // namespace quickhelp

class QuickHelp : public QObject {
    Q_OBJECT
  public:
    explicit QuickHelp(MainWindow& mainWindow, QObject* parent = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watch(QWidget* control, std::string_view text);

    MainWindow& mainWindow_;
    // Each watched widget (a list's viewport included) with the control it belongs to and the
    // control's text.
    struct Target {
        QWidget* control;
        QString text;
    };
    QHash<QObject*, Target> targets_;
};

}  // namespace vorlin
