#include "transfer/CncFileUploader.h"

#include "base/Caught.h"
#include "base/FileSystemError.h"
#include "base/StrictUtf8.h"
#include "link/CncConnection.h"
#include "protocol/ByteReaders.h"
#include "transfer/ChunkReadAhead.h"
#include "transfer/CncCapability.h"
#include "transfer/CncUploadSession.h"
#include "values/CncFilename.h"
#include "values/ConnectionFailure.h"
#include "values/UploadError.h"

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

namespace quorvel {

namespace {

using Clock = std::chrono::steady_clock;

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

CncPacket packet(CncPacketType type, QByteArray payload = {})
{
    return CncPacket{type, std::move(payload)};
}

using Progress = std::function<void(const TransferProgress&)>;

void report(const Progress& onProgress, const TransferProgress& value)
{
    if (onProgress) {
        onProgress(value);
    }
}

asio::awaitable<bool> cancelled()
{
    const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
    co_return cancellation.cancelled() != asio::cancellation_type::none;
}

// The connection runs on the upload's own strand: the coroutine and the socket take turns
// without hops between them.
std::shared_ptr<CncConnection> connectionOn(const asio::any_io_executor& executor, const Machine& machine)
{
    if (const auto* strand = executor.target<CncConnection::Strand>()) {
        return CncConnection::make(*strand, machine);
    }
    return CncConnection::make(
        static_cast<asio::io_context&>(asio::query(executor, asio::execution::context)), machine);
}

} // namespace

struct CncFileUploader::Parts {
    void log(LogLevel level, const QString& message) const
    {
        logger->log(level, QString::fromLatin1(logCategory), message);
    }

    using Self = std::shared_ptr<const Parts>;

    static asio::awaitable<void> run(Self parts, JobFile file, Machine machine, Progress onProgress);
    static asio::awaitable<void> steps(Self parts, JobFile file, Machine machine, Progress onProgress);
    static asio::awaitable<void> transfer(Self parts, std::shared_ptr<CncConnection> connection,
        const JobFilePool::Claim& claim, QString name, Progress onProgress);
    static asio::awaitable<void> answerRequests(Self parts, std::shared_ptr<CncConnection> connection,
        CncUploadSession session, ChunkReadAhead& chunks, Progress onProgress);
    static asio::awaitable<std::optional<QString>> capability(Self parts, std::shared_ptr<CncConnection> connection);
    static asio::awaitable<void> throwIfCancelled();
    static asio::awaitable<void> sendCancel(std::shared_ptr<CncConnection> connection, UploadTimings::Duration timeout);

    // Prepares the job file and reads its chunks.
    std::shared_ptr<JobFilePool> files;
    std::shared_ptr<Logger> logger;
    UploadTimings timings;
};

CncFileUploader::CncFileUploader(
    std::shared_ptr<JobFilePool> files, std::shared_ptr<Logger> logger, UploadTimings timings)
    : parts_(std::make_shared<const Parts>(Parts{std::move(files), std::move(logger), timings}))
{ }

asio::awaitable<void> CncFileUploader::upload(
    JobFile file, Machine machine, std::function<void(const TransferProgress&)> onProgress) const
{
    // A record of its own, sharing nothing with the caller's: a QUrl keeps its shared count inside
    // Qt, where the thread sanitizer cannot follow it to the network thread.
    JobFile own{QUrl::fromLocalFile(file.url.toLocalFile()), file.size, file.modifiedAt};
    return Parts::run(parts_, std::move(own), std::move(machine), std::move(onProgress));
}

asio::awaitable<void> CncFileUploader::prepare(JobFile file) const
{
    JobFile own{QUrl::fromLocalFile(file.url.toLocalFile()), file.size, file.modifiedAt};
    return parts_->files->prepare(std::move(own));
}

asio::awaitable<void> CncFileUploader::Parts::run(Self parts, JobFile file, Machine machine, Progress onProgress)
{
    // Cancellation is checked where the upload can answer it with fileCancel, not by asio; the
    // caller's own setting is back once the upload ended.
    const bool throwing = co_await asio::this_coro::throw_if_cancelled();
    co_await asio::this_coro::throw_if_cancelled(false);
    std::exception_ptr failure;
    try {
        co_await steps(std::move(parts), std::move(file), std::move(machine), std::move(onProgress));
    } catch (...) {
        failure = uploadError(std::current_exception());
    }
    co_await asio::this_coro::throw_if_cancelled(throwing);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

asio::awaitable<void> CncFileUploader::Parts::steps(Self parts, JobFile file, Machine machine, Progress onProgress)
{
    const QString name = file.fileName();
    // A file that cannot be had fails before any connection; its digest goes on meanwhile.
    const JobFilePool::Claim claim = co_await parts->files->claim(file);
    const qint64 size = co_await parts->files->opened(claim);
    if (size == 0) {
        throw UploadError::rejected(name + QStringLiteral(" is empty."));
    }
    co_await throwIfCancelled();
    report(onProgress, TransferProgress{TransferProgress::Phase::preparing, 0, size, 0});

    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    const std::shared_ptr<CncConnection> connection = connectionOn(executor, machine);
    parts->log(
        LogLevel::info, QStringLiteral("Connecting to %1:%2").arg(machine.ipAddress, QString::number(machine.port)));
    std::exception_ptr failure;
    try {
        co_await transfer(parts, connection, claim, name, onProgress);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool cancel = co_await cancelled();
    if (failure && cancel) {
        failure = std::make_exception_ptr(UploadError::cancelled());
    }
    connection->close();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

asio::awaitable<void> CncFileUploader::Parts::transfer(Self parts, std::shared_ptr<CncConnection> connection,
    const JobFilePool::Claim& claim, QString name, Progress onProgress)
{
    const UploadTimings& timings = parts->timings;
    // A machine that does not take the connection is told apart from one that fails later on.
    try {
        co_await connection->connect(timings.connectTimeout);
    } catch (const UploadError& error) {
        if (error.kind() != UploadError::Kind::timedOut) {
            throw;
        }
        throw ConnectionFailure(std::current_exception());
    } catch (const std::system_error&) {
        throw ConnectionFailure(std::current_exception());
    }

    // Where the upload stands decides what a failure tells the machine.
    enum class Stage { beforeCommand, pause, requests };
    Stage stage = Stage::beforeCommand;
    std::exception_ptr failure;
    // Stopped, and waited for, however the transfer ends.
    std::optional<ChunkReadAhead> readAhead;
    try {
        const std::optional<QString> fileType = co_await capability(parts, connection);
        parts->log(LogLevel::info,
            fileType ? QStringLiteral("Machine reports ftype = %1; sending uncompressed").arg(*fileType)
                     : QStringLiteral("Machine did not report ftype; sending uncompressed"));
        co_await throwIfCancelled();

        const QByteArray command = CncFilename::uploadCommand(name);
        // The digest goes out a pause after the command: the command need not wait for all of it.
        co_await parts->files->nearlyDigested(claim, timings.commandPause);
        co_await throwIfCancelled();
        stage = Stage::pause;
        QByteArray start = packet(CncPacketType::fileStart, command).encoded();
        co_await connection->sendFrame(std::move(start), timings.packetWait);
        const asio::any_io_executor executor = co_await asio::this_coro::executor;
        asio::steady_timer pause(executor, timings.commandPause);
        // Before each wait: a cancel that came while a wait ended anyway (a send the socket took
        // at that moment) is in the state, not in the next wait.
        co_await throwIfCancelled();
        const PreparedJobFilePtr file = co_await parts->files->prepared(claim);
        CncUploadSession session(file->size(), name, chunkSize, file->md5());
        const CncPacket digest = packet(CncPacketType::fileMD5, file->md5().toUtf8());
        session.setLastPacket(digest);
        parts->log(LogLevel::info,
            QStringLiteral("Uploading %1 bytes to %2 in %3 chunks, md5 %4")
                .arg(QString::number(session.fileSize()), CncFilename::remotePath(name),
                    QString::number(session.chunkCount()), file->md5()));
        ChunkReadAhead& chunks = readAhead.emplace(parts->files, file, chunkSize, executor);
        // Read during the rest of the pause: the first request finds its chunk.
        chunks.readAheadFrom(1);
        co_await throwIfCancelled();
        co_await pause.async_wait(asio::use_awaitable);
        co_await throwIfCancelled();
        co_await connection->sendFrame(digest.encoded(), timings.packetWait);
        stage = Stage::requests;
        co_await answerRequests(parts, connection, std::move(session), chunks, onProgress);
    } catch (...) {
        failure = uploadError(std::current_exception());
    }
    if (readAhead) {
        co_await readAhead->stop();
    }
    if (!failure) {
        co_return;
    }
    // Once cancelled, a wait cut short fails with whatever it says: the user cancelled.
    const bool cancel = co_await cancelled();
    if (cancel) {
        failure = std::make_exception_ptr(UploadError::cancelled());
    }
    // A cancel is told to the machine before the command (it may have begun to listen) and once
    // the transfer runs, not during the pause between command and digest. A file that changed or
    // could not be read leaves the machine with bytes to throw away once it knows of the file.
    const bool userCancel = caught<UploadError>(failure) == UploadError::cancelled();
    const bool fileFailed = caught<FileSystemError>(failure).has_value();
    if ((userCancel && stage != Stage::pause) || (fileFailed && stage != Stage::beforeCommand)) {
        co_await sendCancel(connection, timings.cancelSendWait);
    }
    std::rethrow_exception(failure);
}

asio::awaitable<void> CncFileUploader::Parts::answerRequests(Self parts, std::shared_ptr<CncConnection> connection,
    CncUploadSession session, ChunkReadAhead& chunks, Progress onProgress)
{
    const UploadTimings& timings = parts->timings;
    const qint64 total = session.fileSize();
    constexpr qint64 mebibyte = qint64(1) << 20;
    // The machine checks the whole file before it reports the end.
    const UploadTimings::Duration verifyWait
        = timings.packetWait + timings.verifyWaitPerMiB * ((total + mebibyte - 1) / mebibyte);
    const Clock::time_point start = Clock::now();
    Clock::time_point lastProgress = start;
    qint64 sent = 0;
    // The bytes of the last uploading value: a failure delivers what the spacing held back.
    qint64 reported = 0;
    const auto rateAt = [&](Clock::time_point now) {
        const double elapsed = std::max(std::chrono::duration<double>(now - start).count(),
            std::chrono::duration<double>(timings.leastElapsed).count());
        return double(sent) / elapsed;
    };
    bool verifying = false;
    // The last chunk sent, kept for a repeat.
    std::optional<ChunkReadAhead::Chunk> lastChunk;
    std::exception_ptr failure;
    try {
        for (;;) {
            co_await throwIfCancelled();

            std::optional<CncPacket> request;
            std::exception_ptr waitFailure;
            try {
                CncPacket next = co_await connection->nextPacket(verifying ? verifyWait : timings.packetWait);
                request = std::move(next);
            } catch (...) {
                waitFailure = uploadError(std::current_exception());
            }
            if (waitFailure) {
                parts->log(LogLevel::error,
                    QStringLiteral("Transfer ended waiting for the machine: %1").arg(describeError(waitFailure)));
                if (caught<UploadError>(waitFailure) != UploadError::cancelled()) {
                    // A cancellation is told to the machine by the caller.
                    co_await sendCancel(connection, timings.packetWait);
                }
                std::rethrow_exception(waitFailure);
            }

            if (isInformational(request->type)) {
                const std::optional<QString> text = decodeStrictUtf8(request->payload);
                if (text && !text->trimmed().isEmpty()) {
                    parts->log(LogLevel::debug, QStringLiteral("Machine: %1").arg(text->trimmed()));
                }
            }

            const std::optional<CncUploadSession::Event> event = session.receive(*request);
            if (!event) {
                continue;
            }
            if (std::holds_alternative<CncUploadSession::Finished>(*event)) {
                // The machine's word is final: it checked what it holds against the digest, and
                // nothing is sent after it. One that has the file already may end before any chunk.
                if (!session.allChunksRequested()) {
                    parts->log(LogLevel::info,
                        QStringLiteral("the machine ended after %1 of %2 chunks")
                            .arg(QString::number(session.requestedChunks()), QString::number(session.chunkCount())));
                }
                parts->log(LogLevel::info,
                    QStringLiteral("Machine reported the end of the file after %1 bytes").arg(QString::number(sent)));
                report(onProgress, TransferProgress{TransferProgress::Phase::completed, total, total, 0});
                co_return;
            }
            if (std::holds_alternative<CncUploadSession::CancelledByMachine>(*event)) {
                parts->log(
                    LogLevel::error, QStringLiteral("Machine cancelled after %1 bytes").arg(QString::number(sent)));
                throw UploadError::rejected(QStringLiteral("The machine cancelled the transfer."));
            }
            QByteArray frame;
            if (const auto* wanted = std::get_if<CncUploadSession::SendChunk>(&*event)) {
                if (!wanted->repeat || !lastChunk || lastChunk->number != wanted->number) {
                    ChunkReadAhead::Chunk chunk = co_await chunks.take(wanted->number);
                    session.setLastChunk(chunk.number);
                    if (lastChunk) {
                        chunks.recycle(std::move(lastChunk->frame));
                    }
                    lastChunk = std::move(chunk);
                }
                // Shared, not copied: the frame comes back to the reader once written.
                frame = lastChunk->frame;
            } else {
                frame = std::get<CncUploadSession::Reply>(*event).packet.encoded();
            }
            co_await connection->sendFrame(std::move(frame), timings.packetWait);

            sent = std::min<qint64>(session.highestSequence() * session.chunkSize(), total);
            const Clock::time_point now = Clock::now();
            const bool verifyingNow = session.allChunksRequested() && sent == total;
            if (sent == total || now - lastProgress >= timings.progressSpacing) {
                lastProgress = now;
                reported = sent;
                const double rate = rateAt(now);
                report(onProgress,
                    TransferProgress{verifying && verifyingNow ? TransferProgress::Phase::verifying
                                                               : TransferProgress::Phase::uploading,
                        sent, total, rate});
                if (verifyingNow && !verifying) {
                    // The machine has every chunk now and checks the file before it reports the end.
                    report(onProgress, TransferProgress{TransferProgress::Phase::verifying, total, total, rate});
                }
            }
            verifying = verifyingNow;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The consumer's last value before the failure tells how far the machine got.
    if (sent > reported) {
        report(onProgress, TransferProgress{TransferProgress::Phase::uploading, sent, total, rateAt(Clock::now())});
    }
    std::rethrow_exception(failure);
}

asio::awaitable<std::optional<QString>> CncFileUploader::Parts::capability(
    Self parts, std::shared_ptr<CncConnection> connection)
{
    const UploadTimings& timings = parts->timings;
    bool sent = true;
    try {
        QByteArray query = packet(CncPacketType::controlMulti, QByteArrayLiteral("ftype")).encoded();
        co_await connection->sendFrame(std::move(query), timings.packetWait);
    } catch (...) {
        sent = false;
    }
    if (!sent) {
        co_return std::nullopt;
    }
    const Clock::time_point deadline = Clock::now() + timings.capabilityDeadline;
    while (Clock::now() < deadline) {
        co_await throwIfCancelled();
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

asio::awaitable<void> CncFileUploader::Parts::throwIfCancelled()
{
    // Assigned first: GCC 12 mistranslates a co_await inside a condition.
    const bool cancel = co_await cancelled();
    if (cancel) {
        throw UploadError::cancelled();
    }
}

asio::awaitable<void> CncFileUploader::Parts::sendCancel(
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
