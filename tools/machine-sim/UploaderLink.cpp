#include "UploaderLink.h"

namespace quorvel::sim {

UploaderLink::UploaderLink(const Strand& strand, asio::ip::tcp::socket socket)
    : connection_(CncConnection::adopt(strand, std::move(socket)))
{ }

asio::awaitable<std::optional<CncPacket>> UploaderLink::nextPacket()
{
    std::optional<CncPacket> packet;
    try {
        // A machine waits for its uploader as long as the connection lasts.
        packet = co_await connection_->nextPacket(CncConnection::Duration::max());
    } catch (...) {
        // The peer is gone, the receive failed or the connection was closed.
    }
    co_return packet;
}

asio::awaitable<void> UploaderLink::sendFrame(QByteArray bytes)
{
    co_await connection_->sendFrame(std::move(bytes));
}

void UploaderLink::close()
{
    connection_->close();
}

} // namespace quorvel::sim
