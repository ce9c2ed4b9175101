#include "transfer/CncFileUploader.h"

#include "base/FileSystemError.h"
#include "base/StrictUtf8.h"
#include "link/CncConnection.h"
#include "link/StrandTask.h"
#include "link/UploadError.h"
#include "protocol/ByteReaders.h"
#include "transfer/CncCapability.h"
#include "transfer/CncFilename.h"
#include "transfer/CncUploadSession.h"

#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <mutex>

namespace quorvel {

namespace {

using Clock = std::chrono::steady_clock;

// One running upload as its coroutine sees it: the task that runs it and the consumer's progress callback.
struct UploadTask {
    void progress(const TransferProgress& value) const
    {
        task->deliver([&] {
            if (onProgress) {
                onProgress(value);
            }
        });
    }

    std::shared_ptr<StrandTask> task;
    std::function<void(const TransferProgress&)> onProgress;
};

// The error an upload ends with: task cancellation, in asio's words or ours, is the upload's.
std::exception_ptr uploadError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UploadError&) {
        return error;
    } catch (const CancellationError&) {
        return std::make_exception_ptr(UploadError::cancelled());
    } catch (const std::system_error& systemError) {
        if (systemError.code() == asio::error::operation_aborted) {
            return std::make_exception_ptr(UploadError::cancelled());
        }
        return error;
    } catch (...) {
        return error;
    }
}

// The whole file now: it may change or vanish while the machine reads it.
QByteArray readWholeFile(const QUrl& location)
{
    QFile file(location.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(file.errorString());
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemError(file.errorString());
    }
    return data;
}

CncPacket packet(CncPacketType type, QByteArray payload = {})
{
    return CncPacket{type, std::move(payload)};
}

// Encodes the answers to the machine's requests. While the machine checks and stores one chunk,
// the frame of the chunk after it is encoded already, so a machine that asks in order gets its
// next chunk without waiting for the checksum. A frame made ahead goes out only as the encoding
// of exactly the answer the session gave.
class AnswerEncoder {
public:
    // The frame of `answer`, the one made ahead when it is that very packet.
    QByteArray frameOf(const CncPacket& answer)
    {
        std::optional<Encoded> ahead = std::exchange(ahead_, std::nullopt);
        if (ahead && ahead->packet == answer) {
            return std::move(ahead->frame);
        }
        return answer.encoded();
    }

    // After `request` has been answered: encodes the answer to a request for the next chunk,
    // while the machine keeps asking in order (chunk n + 1 right after chunk n).
    void prepareNext(const CncUploadSession& session, const CncPacket& request)
    {
        if (request.type != CncPacketType::fileData || request.payload.size() < 4) {
            return;
        }
        const quint32 chunk = readUInt32(request.payload, 0);
        const bool inOrder = chunk == lastChunk_ + 1;
        lastChunk_ = chunk;
        if (!inOrder || chunk >= session.chunkCount()) {
            return;
        }
        QByteArray next(4, Qt::Uninitialized);
        qToBigEndian(chunk + 1, next.data());
        try {
            // A copy shares the file's bytes; the session itself must not see a request that never came.
            CncUploadSession probe = session;
            const std::optional<CncUploadSession::Event> event
                = probe.receive(packet(CncPacketType::fileData, std::move(next)));
            if (const auto* reply = event ? std::get_if<CncUploadSession::Reply>(&*event) : nullptr) {
                ahead_ = Encoded{reply->packet, reply->packet.encoded()};
            }
        } catch (...) {
            // Only a guess: the real request, should it come, meets the real answer or error.
        }
    }

private:
    struct Encoded {
        CncPacket packet;
        QByteArray frame;
    };

    std::optional<Encoded> ahead_;
    quint32 lastChunk_ = 0;
};

} // namespace

struct CncFileUploader::State {
    State(asio::io_context& context, std::shared_ptr<Logger> logger, UploadTimings timings)
        : context(context), logger(std::move(logger)), timings(timings)
    { }

    void log(LogLevel level, const QString& message) const
    {
        logger->log(level, QString::fromLatin1(logCategory), message);
    }

    [[nodiscard]] bool cancelRequested()
    {
        const std::scoped_lock guard(lock);
        return isCancelled;
    }

    static asio::awaitable<void> run(
        std::shared_ptr<State> state, JobFile file, Machine machine, std::shared_ptr<UploadTask> task);
    static asio::awaitable<void> transfer(std::shared_ptr<State> state, std::shared_ptr<CncConnection> connection,
        QByteArray data, QString name, std::shared_ptr<UploadTask> task);
    static asio::awaitable<void> answerRequests(std::shared_ptr<State> state, std::shared_ptr<CncConnection> connection,
        CncUploadSession session, std::shared_ptr<UploadTask> task);
    static asio::awaitable<std::optional<QString>> capability(
        std::shared_ptr<State> state, std::shared_ptr<CncConnection> connection);
    static asio::awaitable<void> checkCancellation(
        std::shared_ptr<State> state, std::shared_ptr<CncConnection> connection);
    static asio::awaitable<void> sendCancel(std::shared_ptr<CncConnection> connection, UploadTimings::Duration timeout);

    asio::io_context& context;
    const std::shared_ptr<Logger> logger;
    const UploadTimings timings;

    std::mutex lock;
    // Guarded by lock.
    bool isCancelled = false;
    // The latest upload's task.
    std::shared_ptr<StrandTask> running;
};

CncFileUploader::CncFileUploader(asio::io_context& context, std::shared_ptr<Logger> logger, UploadTimings timings)
    : state_(std::make_shared<State>(context, std::move(logger), timings))
{ }

CncFileUploader::~CncFileUploader() = default;

TaskHandlePtr CncFileUploader::upload(const JobFile& file, const Machine& machine,
    std::function<void(const TransferProgress&)> onProgress, std::function<void(std::exception_ptr)> onEnd)
{
    auto task = std::make_shared<StrandTask>(asio::make_strand(state_->context));
    {
        const std::scoped_lock guard(state_->lock);
        state_->isCancelled = false;
        state_->running = task;
    }
    auto upload = std::make_shared<UploadTask>(UploadTask{task, std::move(onProgress)});
    return StrandTask::spawn(task, State::run(state_, file, machine, std::move(upload)),
        [onEnd = std::move(onEnd)](const std::exception_ptr& error) { onEnd(error ? uploadError(error) : nullptr); });
}

void CncFileUploader::cancel()
{
    std::shared_ptr<StrandTask> running;
    {
        const std::scoped_lock guard(state_->lock);
        state_->isCancelled = true;
        running = state_->running;
    }
    if (running) {
        // Every wait of the upload ends at once; the upload then says goodbye to the machine.
        running->interrupt();
    }
}

asio::awaitable<void> CncFileUploader::State::run(
    std::shared_ptr<State> state, JobFile file, Machine machine, std::shared_ptr<UploadTask> task)
{
    // Cancellation is checked where the upload can answer it with fileCancel, not by asio.
    co_await asio::this_coro::throw_if_cancelled(false);
    const QString name = file.url.fileName();
    QByteArray data = readWholeFile(file.url);
    if (data.isEmpty()) {
        throw UploadError::rejected(name + QStringLiteral(" is empty."));
    }
    task->progress(TransferProgress{TransferProgress::Phase::preparing, 0, data.size(), 0});

    // On the upload's own strand: the coroutine and the socket take turns without hops between them.
    const std::shared_ptr<CncConnection> connection = CncConnection::make(task->task->strand(), machine);
    state->log(
        LogLevel::info, QStringLiteral("Connecting to %1:%2").arg(machine.ipAddress, QString::number(machine.port)));
    std::exception_ptr failure;
    try {
        co_await transfer(state, connection, std::move(data), name, task);
    } catch (...) {
        failure = std::current_exception();
    }
    connection->close();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

asio::awaitable<void> CncFileUploader::State::transfer(std::shared_ptr<State> state,
    std::shared_ptr<CncConnection> connection, QByteArray data, QString name, std::shared_ptr<UploadTask> task)
{
    const UploadTimings& timings = state->timings;
    co_await connection->connect(timings.connectTimeout);

    const std::optional<QString> fileType = co_await capability(state, connection);
    state->log(LogLevel::info,
        fileType ? QStringLiteral("Machine reports ftype = %1; sending uncompressed").arg(*fileType)
                 : QStringLiteral("Machine did not report ftype; sending uncompressed"));
    co_await checkCancellation(state, connection);

    CncUploadSession session(std::move(data), name, chunkSize);
    const QByteArray command = CncFilename::uploadCommand(name);
    // Digesting the whole file is the costliest step of all: once is enough.
    const QString md5 = session.md5();
    const CncPacket digest = packet(CncPacketType::fileMD5, md5.toUtf8());
    session.setLastPacket(digest);
    state->log(LogLevel::info,
        QStringLiteral("Uploading %1 bytes to %2 in %3 chunks, md5 %4")
            .arg(QString::number(session.fileData().size()), CncFilename::remotePath(name),
                QString::number(session.chunkCount()), md5));

    const CncPacket start = packet(CncPacketType::fileStart, command);
    co_await connection->send(start, timings.packetWait);
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    asio::steady_timer pause(executor, timings.commandPause);
    co_await pause.async_wait(asio::use_awaitable);
    co_await connection->send(digest, timings.packetWait);

    co_await answerRequests(state, connection, std::move(session), task);
}

asio::awaitable<void> CncFileUploader::State::answerRequests(std::shared_ptr<State> state,
    std::shared_ptr<CncConnection> connection, CncUploadSession session, std::shared_ptr<UploadTask> task)
{
    const UploadTimings& timings = state->timings;
    const qint64 total = session.fileData().size();
    AnswerEncoder encoder;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastProgress = start;
    qint64 sent = 0;
    for (;;) {
        co_await checkCancellation(state, connection);

        std::optional<CncPacket> request;
        std::exception_ptr waitFailure;
        try {
            CncPacket next = co_await connection->nextPacket(timings.packetWait);
            request = std::move(next);
        } catch (...) {
            waitFailure = std::current_exception();
        }
        if (waitFailure) {
            state->log(LogLevel::error,
                QStringLiteral("Transfer ended waiting for the machine: %1")
                    .arg(describeError(uploadError(waitFailure))));
            co_await sendCancel(connection, state->timings.packetWait);
            std::rethrow_exception(uploadError(waitFailure));
        }

        if (isInformational(request->type)) {
            const std::optional<QString> text = decodeStrictUtf8(request->payload);
            if (text && !text->trimmed().isEmpty()) {
                state->log(LogLevel::debug, QStringLiteral("Machine: %1").arg(text->trimmed()));
            }
        }

        const std::optional<CncUploadSession::Event> event = session.receive(*request);
        if (!event) {
            continue;
        }
        if (std::holds_alternative<CncUploadSession::Finished>(*event)) {
            state->log(LogLevel::info,
                QStringLiteral("Machine reported the end of the file after %1 bytes").arg(QString::number(sent)));
            task->progress(TransferProgress{TransferProgress::Phase::completed, total, total, 0});
            co_return;
        }
        if (std::holds_alternative<CncUploadSession::CancelledByMachine>(*event)) {
            state->log(LogLevel::error, QStringLiteral("Machine cancelled after %1 bytes").arg(QString::number(sent)));
            throw UploadError::rejected(QStringLiteral("The machine cancelled the transfer."));
        }
        const CncPacket reply = std::get<CncUploadSession::Reply>(*event).packet;
        QByteArray frame = encoder.frameOf(reply);
        co_await connection->sendFrame(std::move(frame), timings.packetWait);

        sent = std::min<qint64>(session.highestSequence() * session.chunkSize(), total);
        const Clock::time_point now = Clock::now();
        if (sent == total || now - lastProgress >= timings.progressSpacing) {
            lastProgress = now;
            const double elapsed = std::max(std::chrono::duration<double>(now - start).count(),
                std::chrono::duration<double>(timings.leastElapsed).count());
            task->progress(TransferProgress{TransferProgress::Phase::uploading, sent, total, double(sent) / elapsed});
        }
        // Work for the time the machine spends on this chunk; the progress value is not held up by it.
        encoder.prepareNext(session, *request);
    }
}

asio::awaitable<std::optional<QString>> CncFileUploader::State::capability(
    std::shared_ptr<State> state, std::shared_ptr<CncConnection> connection)
{
    const UploadTimings& timings = state->timings;
    bool sent = true;
    try {
        const CncPacket query = packet(CncPacketType::controlMulti, QByteArrayLiteral("ftype"));
        co_await connection->send(query, timings.packetWait);
    } catch (...) {
        sent = false;
    }
    if (!sent) {
        co_return std::nullopt;
    }
    const Clock::time_point deadline = Clock::now() + timings.capabilityDeadline;
    while (Clock::now() < deadline) {
        std::optional<CncPacket> answer;
        try {
            CncPacket next = co_await connection->nextPacket(timings.capabilityPacketWait);
            answer = std::move(next);
        } catch (...) {
            // Any failure, the time-out included, just means no file type was reported.
        }
        if (!answer) {
            co_return std::nullopt;
        }
        if (const std::optional<QString> text = decodeStrictUtf8(answer->payload)) {
            if (std::optional<QString> fileType = CncCapability::fileType(*text)) {
                co_return fileType;
            }
        }
    }
    co_return std::nullopt;
}

asio::awaitable<void> CncFileUploader::State::checkCancellation(
    std::shared_ptr<State> state, std::shared_ptr<CncConnection> connection)
{
    const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
    if (cancellation.cancelled() == asio::cancellation_type::none && !state->cancelRequested()) {
        co_return;
    }
    co_await sendCancel(connection, state->timings.packetWait);
    throw UploadError::cancelled();
}

asio::awaitable<void> CncFileUploader::State::sendCancel(
    std::shared_ptr<CncConnection> connection, UploadTimings::Duration timeout)
{
    try {
        const CncPacket cancel = packet(CncPacketType::fileCancel);
        co_await connection->send(cancel, timeout);
    } catch (...) {
        // The upload ends anyway; the machine may already be gone.
    }
}

} // namespace quorvel
