#include "link/NetworkThread.h"

namespace quorvel {

NetworkThread::NetworkThread() : workGuard_(asio::make_work_guard(context_)), thread_([this] { context_.run(); }) { }

NetworkThread::~NetworkThread()
{
    workGuard_.reset();
    context_.stop();
    thread_.join();
}

} // namespace quorvel
