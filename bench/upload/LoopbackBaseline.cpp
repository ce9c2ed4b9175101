/*
 * Measures a plain request-response exchange over one loopback connection between two threads. The
 * calling thread listens, accepts and times the rounds, while the other connects and answers; both
 * derive the same number of rounds, so neither needs an end signal.
 */
#include "LoopbackBaseline.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorvel::bench {

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(what);
    }
}

void sendAll(int socket, const char* data, std::size_t size)
{
    while (size > 0) {
        // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the process.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        check(sent > 0, "send");
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

void receiveAll(int socket, char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t received = ::recv(socket, data, size, 0);
        check(received > 0, "recv");
        data += received;
        size -= static_cast<std::size_t>(received);
    }
}

// Without this, Nagle's algorithm may hold small writes back until earlier data is acknowledged.
void noDelay(int socket)
{
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

double loopbackBaselineRate(std::int64_t totalBytes, int answerSize)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    check(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    check(::listen(listener, 1) == 0, "listen");
    // Port 0 was bound, so this call fills in the real port that the answering thread connects to.
    check(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0, "getsockname");

    // Rounds up to whole answers: 10000 bytes in answers of 8192 make 2 rounds. The rate at the
    // end uses the 16384 bytes really moved.
    const std::int64_t rounds = (totalBytes + answerSize - 1) / answerSize;
    // The answering side plays the uploader.
    std::thread answerer([&] {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        check(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "connect");
        noDelay(socket);
        std::vector<char> answer(static_cast<std::size_t>(answerSize), 'x');
        char request[4];
        for (std::int64_t round = 0; round < rounds; ++round) {
            receiveAll(socket, request, sizeof request);
            sendAll(socket, answer.data(), answer.size());
        }
        ::close(socket);
    });
    const int socket = ::accept(listener, nullptr, nullptr);
    check(socket >= 0, "accept");
    noDelay(socket);
    std::vector<char> answer(static_cast<std::size_t>(answerSize));
    const char request[4] = {0, 0, 0, 1};
    // The clock starts once the connection stands, so setting it up is not counted, nor is the
    // join at the end.
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t round = 0; round < rounds; ++round) {
        sendAll(socket, request, sizeof request);
        receiveAll(socket, answer.data(), answer.size());
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    answerer.join();
    ::close(socket);
    ::close(listener);
    return static_cast<double>(rounds * answerSize) / elapsed.count();
}

} // namespace quorvel::bench
