/*
 * Keeps one running copy per user through a local socket. claim first knocks on the socket and, if
 * nobody answers, starts listening; each later connection emits activated.
 */
#include "app/ui/SingleInstance.h"

#include "base/Version.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace tessarel {

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultName() {
    // Per user: the home folder tells users apart on every platform.
    const QByteArray who =
        QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha1).toHex();
    // The name is the product name plus the first 16 hex characters of a SHA-1 hash of the home
    // folder path.
    return QString("%1-%2").arg(kProductName, QString::fromLatin1(who.left(16)));
}

bool SingleInstance::knock() {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write("raise\n");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::claim() {
    // If a running copy answers, it has already been sent "raise", so this copy must not listen.
    if (knock())
        return false;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        // Either a copy started at the same moment, or a crashed copy left its socket.
        if (knock())
            return false;
        // Nobody answered, so a leftover socket is removed before listening again.
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_) && knock())
            return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // The bytes sent are never read: each connection emits activated once, and the client is
        // deleted when it disconnects.
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            emit activated();
        }
    });
    return true;
}

} // namespace tessarel
