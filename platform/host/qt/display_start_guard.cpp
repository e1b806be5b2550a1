/*
 * Installs a Qt message handler for the guard's lifetime, keeping its text and the previous
 * handler in file-level variables. Non-fatal messages go on to the previous handler or to standard
 * error, and a fatal one prints the message and the text, then ends the process with _exit.
 */
#include "platform/host/qt/display_start_guard.h"

#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace vorlin::host {
namespace {

// Qt's message handler is a plain function, so the text it prints lives here.
std::string* failureText = nullptr;
QtMessageHandler previousHandler = nullptr;

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // With no guard alive, failureText is null and even a fatal message is passed on.
    if (type != QtFatalMsg || failureText == nullptr) {
        if (previousHandler != nullptr) {
            previousHandler(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        }
        return;
    }
    std::fprintf(stderr, "%s\n%s", message.toLocal8Bit().constData(), failureText->c_str());
    // _exit does not flush standard I/O, so the text would be lost without this.
    std::fflush(stderr);
    ::_exit(kNoDisplayExitStatus);
}

}  // namespace

DisplayStartGuard::DisplayStartGuard(std::string textOnFailure) {
    failureText = new std::string(std::move(textOnFailure));
    previousHandler = qInstallMessageHandler(onMessage);
}

DisplayStartGuard::~DisplayStartGuard() {
    // The old handler is restored before the text is deleted, so onMessage never reads a deleted
    // string.
    qInstallMessageHandler(previousHandler);
    delete failureText;
    failureText = nullptr;
}

}  // namespace vorlin::host
