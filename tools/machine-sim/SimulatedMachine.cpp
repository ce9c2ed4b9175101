/*
 * Accepts TCP connections in an endless coroutine and runs each in a detached one, so an upload
 * does not hold up the next accept. start() only queues that loop; it runs once the io_context
 * does.
 */
#include "SimulatedMachine.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>

namespace quorvel::sim {

SimulatedMachine::SimulatedMachine(asio::io_context& context, const SimulatorOptions& options, PacketLog& log)
    : context_(context),
      options_(options),
      log_(log),
      acceptor_(
          context, asio::ip::tcp::endpoint(asio::ip::make_address(options.listenAddress.toStdString()), options.port))
{ }

void SimulatedMachine::start()
{
    asio::co_spawn(context_, accept(), asio::detached);
}

asio::awaitable<void> SimulatedMachine::accept()
{
    while (true) {
        asio::ip::tcp::socket socket = co_await acceptor_.async_accept(asio::use_awaitable);
        const UploaderLink::Strand strand = asio::make_strand(context_);
        // The coroutine's frame takes over the strand and the socket. Ids start at 1.
        asio::co_spawn(strand, serve(strand, std::move(socket), ++connections_), asio::detached);
    }
}

asio::awaitable<void> SimulatedMachine::serve(UploaderLink::Strand strand, asio::ip::tcp::socket socket, int id)
{
    SimulatedConnection connection(strand, std::move(socket), options_, log_, id);
    const ConnectionOutcome outcome = co_await connection.serve();
    // A connection that closes without starting an upload does not end a --once run.
    if (options_.once && outcome != ConnectionOutcome::noUpload) {
        exitStatus_ = outcome == ConnectionOutcome::stored ? 0 : 1;
        context_.stop();
    }
}

} // namespace quorvel::sim
