/*
 * Runs blocking receive and send loops on one connected descriptor, starting a call again when a
 * signal interrupted it. A failed receive comes back as 0, a failed send as an exception. close()
 * and shutdown() share the mutex and the -1 mark, so a shutdown that comes after the close touches
 * nothing.
 */
#include "ConnectionSocket.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel::sim {

ConnectionSocket::ConnectionSocket(int descriptor) : descriptor_(descriptor)
{
    const int flags = ::fcntl(descriptor_, F_GETFL);
    // Flags that could not be read are -1, every bit set, and must not be written back.
    if (flags != -1 && (flags & O_NONBLOCK) != 0) {
        (void)::fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK);
    }
    const int noDelay = 1;
    (void)::setsockopt(descriptor_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
}

ConnectionSocket::~ConnectionSocket()
{
    close();
}

std::size_t ConnectionSocket::receiveSome(char* buffer, std::size_t size) const
{
    while (true) {
        const ssize_t count = ::recv(descriptor_, buffer, size, 0);
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            return 0;
        }
    }
}

void ConnectionSocket::sendAll(const char* data, std::size_t size) const
{
    while (size > 0) {
        // A peer gone away makes the send fail rather than end the process by SIGPIPE.
        const ssize_t count = ::send(descriptor_, data, size, MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::system_category());
        }
        // A send may take only a part: when 4 of 10 bytes went out, the next round offers the
        // other 6.
        data += count;
        size -= static_cast<std::size_t>(count);
    }
}

void ConnectionSocket::close()
{
    const std::scoped_lock lock(mutex_);
    if (descriptor_ != -1) {
        ::close(descriptor_);
        // The mark keeps the destructor, after an explicit close(), from closing a number that was
        // reused meanwhile.
        descriptor_ = -1;
    }
}

void ConnectionSocket::shutdown()
{
    const std::scoped_lock lock(mutex_);
    if (descriptor_ != -1) {
        (void)::shutdown(descriptor_, SHUT_RDWR);
    }
}

} // namespace quorvel::sim
