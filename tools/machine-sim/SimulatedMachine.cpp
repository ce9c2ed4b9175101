/*
 * Accepts TCP connections in a coroutine on the io_context and hands each socket's descriptor to a
 * thread that serves it with blocking calls. That thread posts its outcome back to the context, so
 * the exit status needs no lock: it changes in a context handler, not on the connection's thread.
 */
#include "SimulatedMachine.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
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
        // Out of the context's reactor, which would otherwise wake for every arrival on it.
        const int descriptor = socket.release();
        const int id = ++connections_;
        connectionThreads_.start([this, descriptor, id](std::stop_token stop) {
            SimulatedConnection connection(descriptor, options_, log_, id, std::move(stop));
            const ConnectionOutcome outcome = connection.serve();
            asio::post(context_, [this, outcome] { ended(outcome); });
        });
    }
}

void SimulatedMachine::ended(ConnectionOutcome outcome)
{
    // A connection that ended with noUpload leaves the machine running, even with once set. After
    // stop() the context runs no further posted outcome, so the first upload decides the status.
    if (options_.once && outcome != ConnectionOutcome::noUpload) {
        exitStatus_ = outcome == ConnectionOutcome::stored ? 0 : 1;
        context_.stop();
    }
}

} // namespace quorvel::sim
