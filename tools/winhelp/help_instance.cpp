#include "help_instance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace winhelp {

namespace {
constexpr int kConnectMilliseconds = 1000;
constexpr char kRaiseRequest[] = "raise\n";
}  // namespace

QString instanceName(const QString& helpFilePath) {
    const QFileInfo info(helpFilePath);
    const QString canonical = info.canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? info.absoluteFilePath() : canonical).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("winhelp-%1-%2")
        .arg(QString::number(::getuid()), QString::fromLatin1(digest.left(24)));
}

namespace {
bool connectTo(QLocalSocket& socket, const QString& name) {
    socket.connectToServer(name);
    return socket.waitForConnected(kConnectMilliseconds);
}
}  // namespace

bool handOverToRunningViewer(const QString& name) {
    QLocalSocket socket;
    if (!connectTo(socket, name)) {
        return false;
    }
    socket.write(kRaiseRequest);
    socket.waitForBytesWritten(kConnectMilliseconds);
    socket.disconnectFromServer();
    return true;
}

ViewerInstance::ViewerInstance(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Only a viewer that asks is answered; one that merely looks is not.
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains(kRaiseRequest)) {
                    emit raiseRequested();
                }
            });
        }
    });
}

bool ViewerInstance::listen(const QString& name) {
    // A viewer that answers keeps its file. A socket nobody answers on was left by a viewer that
    // crashed, and is taken over.
    QLocalSocket probe;
    if (connectTo(probe, name)) {
        return false;
    }
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

}  // namespace winhelp
