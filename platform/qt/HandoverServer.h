// Receiving side of the hand-over: a per-user local socket on which a second start reaches us.
#pragma once

#include "platform/core/HandoverMessage.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace vorlix::platform {

/// Listens on the hand-over socket and turns accepted messages into signals.
///
/// Listen takes a QLockFile beside the socket, probes the socket (a connection that is refused means
/// a stale socket, which is removed) and listens. Every connection's peer must run as this user
/// (SO_PEERCRED); others are closed at once. Malformed frames are answered with 0x15 and end the
/// connection. What to do with a call is the receiver's decision.
class HandoverServer : public QObject {
    Q_OBJECT
public:
    /// Makes a server that does not listen yet.
    explicit HandoverServer(QObject* parent = nullptr);
    /// Stops listening and removes the socket.
    ~HandoverServer() override;

    /// Listens on socketPath (default: HandoverSocketPath()); false when another instance listens
    /// there or the socket cannot be made.
    bool Listen(const std::string& socketPath = std::string());
    /// True while listening.
    bool IsListening() const;
    /// The path listened on.
    std::string SocketPath() const;

signals:
    /// A second start asked to bring the window forward.
    void activateRequested();
    /// A second start handed over its command line under its profile name.
    void externalCallReceived(const std::string& profile, const std::vector<std::string>& arguments);
    /// A connection was refused (wrong user or malformed message); the text says why.
    void connectionRefused(const QString& reason);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> server_;
    std::string socketPath_;
    std::map<QLocalSocket*, HandoverParser> parsers_;
};

}  // namespace vorlix::platform
