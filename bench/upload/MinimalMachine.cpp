/*
 * Plays the receiving end of one upload on a background thread. The constructor opens a loopback
 * listener on a free port and then starts the thread, which accepts a connection and goes through
 * a fixed exchange: capability answer, digest, chunk count, chunk requests, end. Frames of a type
 * not awaited are read and dropped, and type 0 tells a step that the connection ended. port_ is
 * set before the thread starts and not changed afterwards, so reading it takes no lock.
 */
#include "MinimalMachine.h"

#include "protocol/ByteReaders.h"
#include "protocol/CncPacket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace quorvel::bench {

namespace {

// recv may return fewer bytes than asked, so it is repeated until `size` is reached. False means
// the peer closed or the call failed, perhaps with part of the data stored.
bool receiveAll(int socket, char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t received = ::recv(socket, data, size, 0);
        if (received <= 0) {
            return false;
        }
        data += received;
        size -= static_cast<std::size_t>(received);
    }
    return true;
}

// The type byte and payload of the next frame; type 0 when the connection ended.
quint8 receiveFrame(int socket, std::vector<char>& payload)
{
    char head[5];
    if (!receiveAll(socket, head, sizeof head)) {
        return 0;
    }
    // The length counts the type byte, the payload and two more bytes, and two follow beyond it.
    // With the type already in `head`, length + 1 bytes remain: a payload of 8196 has length 8199,
    // and 8200 are still to be read.
    const int length = readUInt16(QByteArrayView(head, 5), 2);
    payload.resize(static_cast<std::size_t>(length) + 1);
    if (length < 3 || !receiveAll(socket, payload.data(), payload.size())) {
        return 0;
    }
    payload.resize(static_cast<std::size_t>(length - 3));
    return static_cast<quint8>(head[4]);
}

quint8 receiveFrameOf(int socket, CncPacketType type, std::vector<char>& payload)
{
    quint8 received = 0;
    do {
        received = receiveFrame(socket, payload);
    } while (received != 0 && received != static_cast<quint8>(type));
    return received;
}

void sendPacket(int socket, CncPacketType type, const QByteArray& payload = {})
{
    const QByteArray frame = CncPacket{type, payload}.encoded();
    ::send(socket, frame.constData(), static_cast<std::size_t>(frame.size()), MSG_NOSIGNAL);
}

} // namespace

MinimalMachine::MinimalMachine(const std::optional<cpu_set_t>& cpus) : listener_(::socket(AF_INET, SOCK_STREAM, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 1) == 0
        && ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
    }
    // Started last, with `cpus` captured by value, because the thread may outlive the
    // constructor's argument.
    thread_ = std::thread([this, cpus] {
        if (cpus) {
            (void)sched_setaffinity(0, sizeof *cpus, &*cpus);
        }
        serve();
    });
}

MinimalMachine::~MinimalMachine()
{
    ::shutdown(listener_, SHUT_RDWR);
    // waitUntilServed() may have joined the thread already, and joining twice would throw.
    if (thread_.joinable()) {
        thread_.join();
    }
    ::close(listener_);
}

void MinimalMachine::waitUntilServed()
{
    thread_.join();
}

void MinimalMachine::serve() const
{
    const int socket = ::accept(listener_, nullptr, nullptr);
    if (socket < 0) {
        return;
    }
    // Without it the kernel could hold back a small request while earlier data is unacknowledged,
    // and that delay would count as the uploader's.
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<char> payload;
    // The capability query is answered at once, so that the uploader does not wait for it; the
    // digest comes unasked after the command.
    if (receiveFrameOf(socket, CncPacketType::controlMulti, payload) != 0) {
        sendPacket(socket, CncPacketType::controlMulti, QByteArrayLiteral("ftype = raw"));
    }
    if (receiveFrameOf(socket, CncPacketType::fileMD5, payload) != 0) {
        sendPacket(socket, CncPacketType::fileView);
        if (receiveFrameOf(socket, CncPacketType::fileView, payload) != 0 && payload.size() == 6) {
            const quint32 count = readUInt32(QByteArrayView(payload.data(), 6), 0);
            QByteArray request(4, '\0');
            bool connected = true;
            // Chunk numbers start at 1 and go out with the high byte first: 258 is sent as 0, 0,
            // 1, 2. The next request waits for a fileData frame, so one chunk is under way at a
            // time.
            for (quint32 chunk = 1; chunk <= count && connected; ++chunk) {
                request[0] = static_cast<char>(chunk >> 24);
                request[1] = static_cast<char>(chunk >> 16);
                request[2] = static_cast<char>(chunk >> 8);
                request[3] = static_cast<char>(chunk);
                sendPacket(socket, CncPacketType::fileData, request);
                connected = receiveFrameOf(socket, CncPacketType::fileData, payload) != 0;
            }
            sendPacket(socket, CncPacketType::fileEnd);
        }
    }
    std::vector<char> rest(4096);
    // Reads on until the uploader closes, because closing a socket with unread data can reset the
    // connection under it.
    while (::recv(socket, rest.data(), rest.size(), 0) > 0) { }
    ::close(socket);
}

} // namespace quorvel::bench
