#pragma once

// Ports held by a socket for as long as the object lives. A port that a test frees and binds
// again later can go to another test or program in between; a held one goes to nobody else.
// Plain sockets without GoogleTest, so that the benchmarks use them too; failures throw.

#include <QString>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quorvel::testing {

namespace detail {

inline sockaddr_in ipv4Address(in_addr_t address, quint16 port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr.s_addr = htonl(address);
    return result;
}

// A socket of the type bound to a free port of the address; its port in `port`. With reuse, a
// listener that allows address reuse may bind the port beside it.
inline int boundSocket(int type, in_addr_t address, quint16& port, bool reuse = false)
{
    const int socket = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in local = ipv4Address(address, 0);
    socklen_t length = sizeof local;
    const int on = 1;
    if (socket < 0 || (reuse && ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        || ::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        const std::string reason = std::strerror(errno);
        if (socket >= 0) {
            ::close(socket);
        }
        throw std::runtime_error("cannot hold a loopback port: " + reason);
    }
    port = ntohs(local.sin_port);
    return socket;
}

} // namespace detail

// A UDP port held on every address.
//
// Sharing::none: nobody else can bind the port, not even a listener that allows address reuse.
// Sharing::withListeners: a listener that allows address reuse (the discoverer) binds the port
// beside the holder and gets every datagram sent to it: the holder is bound while the port is
// still free, so that the kernel hands it to no socket that does not share, then allows reuse
// and connects to itself, so that it matches only datagrams from its own port and takes none
// away from the listener, before, during or after the listener's run.
class HeldUdpPort {
public:
    enum class Sharing { none, withListeners };

    explicit HeldUdpPort(Sharing sharing) : socket_(detail::boundSocket(SOCK_DGRAM, INADDR_ANY, port_))
    {
        if (sharing == Sharing::withListeners) {
            const int on = 1;
            const sockaddr_in self = detail::ipv4Address(INADDR_LOOPBACK, port_);
            if (::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
                || ::connect(socket_, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0) {
                const std::string reason = std::strerror(errno);
                ::close(socket_);
                throw std::runtime_error("cannot share the held UDP port: " + reason);
            }
        }
    }
    HeldUdpPort(const HeldUdpPort&) = delete;
    HeldUdpPort& operator=(const HeldUdpPort&) = delete;
    ~HeldUdpPort() { ::close(socket_); }

    [[nodiscard]] quint16 port() const { return port_; }
    [[nodiscard]] QString text() const { return QString::number(port_); }

private:
    quint16 port_ = 0;
    int socket_;
};

// A loopback TCP port that refuses every connection: bound, never listening, so the kernel
// answers a connection attempt with a reset.
class RefusingTcpPort {
public:
    RefusingTcpPort() : socket_(detail::boundSocket(SOCK_STREAM, INADDR_LOOPBACK, port_)) { }
    RefusingTcpPort(const RefusingTcpPort&) = delete;
    RefusingTcpPort& operator=(const RefusingTcpPort&) = delete;
    ~RefusingTcpPort() { ::close(socket_); }

    [[nodiscard]] quint16 port() const { return port_; }
    // "127.0.0.1:PORT"
    [[nodiscard]] QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

private:
    quint16 port_ = 0;
    int socket_;
};

// A loopback TCP port that refuses every connection until a listener that allows address reuse
// (quorvel-sim) takes it: bound with reuse allowed, never listening.
class LaterListenerTcpPort {
public:
    LaterListenerTcpPort() : socket_(detail::boundSocket(SOCK_STREAM, INADDR_LOOPBACK, port_, true)) { }
    LaterListenerTcpPort(const LaterListenerTcpPort&) = delete;
    LaterListenerTcpPort& operator=(const LaterListenerTcpPort&) = delete;
    ~LaterListenerTcpPort() { ::close(socket_); }

    [[nodiscard]] quint16 port() const { return port_; }

private:
    quint16 port_ = 0;
    int socket_;
};

} // namespace quorvel::testing
