/*
 * Writes the _MOTIF_WM_HINTS property on a widget's X11 window, so the window manager offers only
 * moving, or moving and closing, with a border and a title. It reaches the X connection through
 * Qt's native interface. It returns without a change when there is no X11 connection or the atom
 * cannot be interned. The hints go out as five 32-bit words and are flushed at once.
 */
#include "platform/host/window_functions.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWidget>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vorlin {
namespace {

// The Motif window manager hints: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kHintsFunctions = 1;
constexpr std::uint32_t kHintsDecorations = 2;
constexpr std::uint32_t kFunctionMove = 4;
constexpr std::uint32_t kFunctionClose = 32;
constexpr std::uint32_t kDecorationBorder = 2;
constexpr std::uint32_t kDecorationTitle = 8;
constexpr char kHintsAtom[] = "_MOTIF_WM_HINTS";

}  // namespace

void setFrameFunctions(QWidget& window, FrameFunctions functions) {
    // qGuiApp is null before a QGuiApplication exists, and the X11 interface is null on other
    // platforms; either case leaves the window unchanged.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    // winId() creates the native window if it does not exist yet.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, sizeof kHintsAtom - 1, kHintsAtom);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    if (!atom) {
        return;
    }
    std::uint32_t offered = kFunctionMove;
    if (functions == FrameFunctions::MoveAndClose) {
        offered |= kFunctionClose;
    }
    // The first word says that the functions and decorations words count; the input mode and
    // status stay zero. Example: MoveAndClose offers 4 | 32 = 36.
    const std::array<std::uint32_t, 5> hints = {kHintsFunctions | kHintsDecorations, offered,
                                                kDecorationBorder | kDecorationTitle, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom->atom, atom->atom, 32,
                        hints.size(), hints.data());
    xcb_flush(connection);
}

}  // namespace vorlin
