#pragma once
// What the window manager offers on a window's frame. Qt asks for every function (minimise,
// maximise, close) when a window's flags name none of them, so a tool window or a message box
// without those buttons would still get them from a window manager such as openbox. This sets
// the Motif hints that window managers read for the buttons and menu of the frame, on X11 only;
// elsewhere it does nothing.
class QWidget;

namespace vorlin {

enum class FrameFunctions {
    MoveOnly,      // a title bar to drag it by, and nothing else
    MoveAndClose,  // the same with a close button
};

// Call after the native window exists (winId()); the window manager picks the change up also
// while the window is shown.
void setFrameFunctions(QWidget& window, FrameFunctions functions);

}  // namespace vorlin
