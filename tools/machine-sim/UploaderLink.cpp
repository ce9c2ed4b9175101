#include "UploaderLink.h"

#include <asio/buffer.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <system_error>

namespace quorvel::sim {

namespace {

constexpr std::size_t receiveSize = 65536;

} // namespace

UploaderLink::UploaderLink(const Strand& strand, asio::ip::tcp::socket socket)
    : socket_(strand), readBuffer_(receiveSize)
{
    // A peer gone already leaves a socket that ends the connection at its first read.
    std::error_code ignored;
    const asio::ip::tcp protocol = socket.local_endpoint(ignored).protocol();
    socket_.assign(protocol, socket.release(ignored), ignored);
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
    // A write is tried at once and waited for only when the socket does not take it all.
    socket_.non_blocking(true, ignored);
}

asio::awaitable<std::optional<CncPacket>> UploaderLink::nextPacket()
{
    while (true) {
        if (std::optional<CncPacket> packet = parser_.next()) {
            co_return packet;
        }
        if (closed_) {
            co_return std::nullopt;
        }
        std::error_code error;
        const std::size_t count = co_await socket_.async_read_some(
            asio::buffer(readBuffer_), asio::redirect_error(asio::use_awaitable, error));
        if (error) {
            closed_ = true;
            co_return std::nullopt;
        }
        parser_.append(QByteArrayView(readBuffer_.data(), static_cast<qsizetype>(count)));
    }
}

asio::awaitable<void> UploaderLink::sendFrame(QByteArray bytes)
{
    if (closed_) {
        co_return;
    }
    const asio::const_buffer all(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::error_code error;
    std::size_t written = socket_.write_some(all, error);
    if (error == asio::error::would_block) {
        written = 0;
        error.clear();
    }
    // What a peer that stops reading leaves unwritten waits without holding the other connections.
    if (!error && written < all.size()) {
        co_await asio::async_write(socket_, all + written, asio::redirect_error(asio::use_awaitable, error));
    }
    if (error) {
        throw std::system_error(error);
    }
}

void UploaderLink::close()
{
    closed_ = true;
    std::error_code ignored;
    socket_.close(ignored);
}

} // namespace quorvel::sim
