// Receiving side of the hand-over: a per-user local socket on which a second start reaches us.
#include "platform/qt/HandoverServer.h"

#include "platform/core/HandoverClient.h"
#include "platform/core/VxError.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>


namespace vorlix::platform {

namespace {

constexpr int kProbeTimeoutMs = 500;
constexpr int kLockTimeoutMs = 2000;

}  // namespace

HandoverServer::HandoverServer(QObject* parent) : QObject(parent), server_(std::make_unique<QLocalServer>()) {
    connect(server_.get(), &QLocalServer::newConnection, this, &HandoverServer::OnNewConnection);
}

HandoverServer::~HandoverServer() {
    // Open connections are children of the QLocalServer and erase themselves from parsers_ when they
    // are destroyed, so the server has to go while parsers_ still exists.
    server_->close();
    server_.reset();
}

bool HandoverServer::Listen(const std::string& socketPath) {
    std::string path = socketPath;
    if (path.empty()) {
        try {
            path = HandoverSocketPath();
        } catch (const VxError&) {
            return false;
        }
    }
    if (!HandoverSocketPathFits(path)) {
        return false;
    }
    const QString name = QString::fromStdString(path);
    // Probe and listen under one lock, so two instances starting together cannot both listen.
    QLockFile lock(name + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockTimeoutMs)) {
        return false;
    }
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(kProbeTimeoutMs)) {
        probe.abort();
        return false;
    }
    const auto error = probe.error();
    if (error != QLocalSocket::ConnectionRefusedError && error != QLocalSocket::ServerNotFoundError) {
        return false;
    }
    // Nobody answers: whatever lies there is a stale socket of an instance that ended.
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) {
        return false;
    }
    socketPath_ = path;
    return true;
}

bool HandoverServer::IsListening() const {
    return server_->isListening();
}

std::string HandoverServer::SocketPath() const {
    return socketPath_;
}

void HandoverServer::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { parsers_.erase(socket); });
        if (!HandoverPeerIsThisUser(static_cast<int>(socket->socketDescriptor()))) {
            emit connectionRefused(QStringLiteral("hand-over from another user refused"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        parsers_.emplace(socket, HandoverParser());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        if (socket->bytesAvailable() > 0) {
            OnReadyRead(socket);
        }
    }
}

void HandoverServer::OnReadyRead(QLocalSocket* socket) {
    const auto it = parsers_.find(socket);
    if (it == parsers_.end()) {
        return;
    }
    const QByteArray data = socket->readAll();
    std::vector<HandoverMessage> messages;
    try {
        messages = it->second.Feed(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    } catch (const VxError& error) {
        socket->write(&kHandoverNak, 1);
        socket->flush();
        socket->disconnectFromServer();
        emit connectionRefused(QString::fromStdString(error.what()));
        return;
    }
    for (const auto& message : messages) {
        socket->write(&kHandoverAck, 1);
        socket->flush();
        if (message.kind == HandoverMessage::Kind::Activate) {
            emit activateRequested();
        } else {
            emit externalCallReceived(message.profile, message.arguments);
        }
    }
}

}  // namespace vorlix::platform
