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

bool handOverToRunningViewer(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectMilliseconds)) {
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
            emit raiseRequested();
        }
    });
}

bool ViewerInstance::listen(const QString& name) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (server_->listen(name)) {
        return true;
    }
    // A socket left by a viewer that crashed: nobody answers on it, so it may be taken over.
    if (server_->serverError() == QAbstractSocket::AddressInUseError &&
        !handOverToRunningViewer(name)) {
        QLocalServer::removeServer(name);
        return server_->listen(name);
    }
    return false;
}

}  // namespace winhelp
