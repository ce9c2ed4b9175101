#include "transfer/CncFileUploader.h"

#include "base/Caught.h"
#include "base/FileSystemError.h"
#include "base/StrictUtf8.h"
#include "link/CncConnection.h"
#include "link/StrandTask.h"
#include "protocol/ByteReaders.h"
#include "transfer/ChunkReadAhead.h"
#include "transfer/CncCapability.h"
#include "transfer/CncUploadSession.h"
#include "values/CncFilename.h"
#include "values/ConnectionFailure.h"
#include "values/UploadError.h"

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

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

CncPacket packet(CncPacketType type, QByteArray payload = {})
{
    return CncPacket{type, std::move(payload)};
}

// The preparation of the job file, as the upload's strand waits for it. The worker wakes the
// upload only while it still waits: once the wait ended (the upload was cancelled, or its frame
// went away with the io_context) nothing of the network side is touched from the worker any more.
class PreparedFileWait {
public:
    using Strand = asio::strand<asio::io_context::executor_type>;

    // How far the preparation got, as the strand sees it.
    struct Progress {
        // Known once the file is open.
        std::optional<qint64> size;
        // The rest of the digest should take no longer than the lead asked for.
        bool soon = false;
        PreparedJobFilePtr file;
    };

    PreparedFileWait(Strand strand, std::weak_ptr<asio::steady_timer> waker)
        : target_(Target{std::move(strand), std::move(waker)})
    { }

    // Worker thread, from here to abandon().
    void opened(qint64 size)
    {
        const std::scoped_lock guard(mutex_);
        progress_.size = size;
        wake();
    }

    void soon()
    {
        const std::scoped_lock guard(mutex_);
        progress_.soon = true;
        wake();
    }

    void finish(PreparedJobFilePtr file, std::exception_ptr error)
    {
        const std::scoped_lock guard(mutex_);
        if (file) {
            progress_.size = file->size();
            progress_.soon = true;
        }
        progress_.file = std::move(file);
        error_ = std::move(error);
        wake();
    }

    // Strand: the upload stops waiting.
    void abandon()
    {
        const std::scoped_lock guard(mutex_);
        target_.reset();
    }

    // Strand, after a wake-up: how far it got; throws the preparation's error once it failed.
    [[nodiscard]] Progress progress()
    {
        const std::scoped_lock guard(mutex_);
        if (error_) {
            std::rethrow_exception(error_);
        }
        return progress_;
    }

private:
    struct Target {
        Strand strand;
        std::weak_ptr<asio::steady_timer> waker;
    };

    // mutex_ held.
    void wake()
    {
        if (target_) {
            asio::post(target_->strand, [waker = target_->waker] {
                if (const auto timer = waker.lock()) {
                    timer->cancel();
                }
            });
        }
    }

    std::mutex mutex_;
    // Guarded by mutex_.
    std::optional<Target> target_;
    Progress progress_;
    std::exception_ptr error_;
};

// The job file's preparation for one upload, from the request to the workers until the upload
// ends: the upload goes ahead as far as each stage allows (connecting once the file is open, the
// command once the digest is nearly done), and waits for the digest itself only before it sends
// it. However the upload ends, even with the frame destroyed along with its io_context, the
// request is released, which stops a preparation that no other upload waits for.
class FilePreparation {
public:
    FilePreparation(JobFileWorkers& files, const JobFile& file, const PreparedFileWait::Strand& strand,
        std::chrono::steady_clock::duration lead)
        // Never fires by itself: the worker cancels it at each stage, the task's cancellation when
        // the upload stops.
        : waker_(std::make_shared<asio::steady_timer>(strand, asio::steady_timer::time_point::max())),
          wait_(std::make_shared<PreparedFileWait>(strand, waker_))
    {
        JobFileWorkers::Ahead ahead{
            [wait = wait_](qint64 size) { wait->opened(size); }, [wait = wait_] { wait->soon(); }, lead};
        ticket_ = files.acquire(
            file,
            [wait = wait_](PreparedJobFilePtr prepared, std::exception_ptr error) {
                wait->finish(std::move(prepared), std::move(error));
            },
            std::move(ahead));
    }

    FilePreparation(const FilePreparation&) = delete;
    FilePreparation& operator=(const FilePreparation&) = delete;

    ~FilePreparation()
    {
        wait_->abandon();
        ticket_.reset();
    }

    // The file's size once it is open; throws why it cannot be had, or UploadError::cancelled().
    asio::awaitable<qint64> opened()
    {
        const PreparedFileWait::Progress reached
            = co_await until([](const PreparedFileWait::Progress& progress) { return progress.size.has_value(); });
        co_return *reached.size;
    }

    // Once the rest of the digest should take no longer than the lead.
    asio::awaitable<void> nearlyDigested()
    {
        (void)co_await until([](const PreparedFileWait::Progress& progress) { return progress.soon; });
    }

    asio::awaitable<PreparedJobFilePtr> prepared()
    {
        const PreparedFileWait::Progress reached
            = co_await until([](const PreparedFileWait::Progress& progress) { return progress.file != nullptr; });
        co_return reached.file;
    }

private:
    asio::awaitable<PreparedFileWait::Progress> until(bool (*reached)(const PreparedFileWait::Progress&))
    {
        for (;;) {
            PreparedFileWait::Progress progress = wait_->progress();
            if (reached(progress)) {
                co_return progress;
            }
            std::error_code woken;
            waker_->expires_at(asio::steady_timer::time_point::max());
            co_await waker_->async_wait(asio::redirect_error(asio::use_awaitable, woken));
            const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
            if (cancellation.cancelled() != asio::cancellation_type::none) {
                throw UploadError::cancelled();
            }
        }
    }

    std::shared_ptr<asio::steady_timer> waker_;
    std::shared_ptr<PreparedFileWait> wait_;
    std::shared_ptr<void> ticket_;
};

} // namespace

struct CncFileUploader::State {
    State(asio::io_context& context, std::shared_ptr<JobFileWorkers> files, std::shared_ptr<Logger> logger,
        UploadTimings timings)
        : context(context), logger(std::move(logger)), timings(timings), files(std::move(files))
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

    // A cancel that came before the connection was made reaches it as soon as it is there.
    void setConnection(const std::shared_ptr<CncConnection>& current)
    {
        bool cancelled = false;
        {
            const std::scoped_lock guard(lock);
            connection = current;
            cancelled = isCancelled;
        }
        if (current && cancelled) {
            current->fail(std::make_exception_ptr(UploadError::cancelled()));
        }
    }

    static asio::awaitable<void> run(
        std::shared_ptr<State> state, JobFile file, Machine machine, std::shared_ptr<UploadTask> task);
    static asio::awaitable<void> transfer(std::shared_ptr<State> state, std::shared_ptr<CncConnection> connection,
        FilePreparation& preparation, QString name, std::shared_ptr<UploadTask> task);
    static asio::awaitable<void> answerRequests(std::shared_ptr<State> state, std::shared_ptr<CncConnection> connection,
        CncUploadSession session, ChunkReadAhead& chunks, std::shared_ptr<UploadTask> task);
    static asio::awaitable<std::optional<QString>> capability(
        std::shared_ptr<State> state, std::shared_ptr<CncConnection> connection);
    static asio::awaitable<void> throwIfCancelled(std::shared_ptr<State> state);
    static asio::awaitable<void> sendCancel(std::shared_ptr<CncConnection> connection, UploadTimings::Duration timeout);

    asio::io_context& context;
    const std::shared_ptr<Logger> logger;
    const UploadTimings timings;
    // Prepares the job file and reads its chunks.
    const std::shared_ptr<JobFileWorkers> files;

    std::mutex lock;
    // Guarded by lock.
    bool isCancelled = false;
    std::shared_ptr<CncConnection> connection;
    // The latest upload's task.
    std::shared_ptr<StrandTask> running;
};

CncFileUploader::CncFileUploader(asio::io_context& context, std::shared_ptr<JobFileWorkers> files,
    std::shared_ptr<Logger> logger, UploadTimings timings)
    : state_(std::make_shared<State>(context, std::move(files), std::move(logger), timings))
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
    // A record of its own, sharing nothing with the caller's: a QUrl keeps its shared count inside
    // Qt, where the thread sanitizer cannot follow it to the network thread.
    JobFile own{QUrl::fromLocalFile(file.url.toLocalFile()), file.size, file.modifiedAt};
    return StrandTask::spawn(task, State::run(state_, std::move(own), machine, std::move(upload)),
        [onEnd = std::move(onEnd)](const std::exception_ptr& error) { onEnd(error ? uploadError(error) : nullptr); });
}

void CncFileUploader::cancel()
{
    std::shared_ptr<StrandTask> running;
    std::shared_ptr<CncConnection> connection;
    {
        const std::scoped_lock guard(state_->lock);
        state_->isCancelled = true;
        running = state_->running;
        connection = state_->connection;
    }
    // Two ways in, so that neither depends on where the upload stands when the other arrives:
    // the latched failure ends a connect or a wait for a packet, whenever it began; the task's
    // cancellation ends every wait under way (the file's preparation, a send, which closes the
    // connection, the pause). The upload then tells the machine as its phase asks.
    if (connection) {
        connection->fail(std::make_exception_ptr(UploadError::cancelled()));
    }
    if (running) {
        running->interrupt();
    }
}

asio::awaitable<void> CncFileUploader::State::run(
    std::shared_ptr<State> state, JobFile file, Machine machine, std::shared_ptr<UploadTask> task)
{
    // Cancellation is checked where the upload can answer it with fileCancel, not by asio.
    co_await asio::this_coro::throw_if_cancelled(false);
    const QString name = file.fileName();
    // The command may go out while the last stretch of the digest is made, since the digest
    // follows it only after the pause.
    FilePreparation preparation(*state->files, file, task->task->strand(), state->timings.commandPause);
    // A file that cannot be had fails before any connection; its digest goes on meanwhile.
    const qint64 size = co_await preparation.opened();
    if (size == 0) {
        throw UploadError::rejected(name + QStringLiteral(" is empty."));
    }
    co_await throwIfCancelled(state);
    task->progress(TransferProgress{TransferProgress::Phase::preparing, 0, size, 0});

    // On the upload's own strand: the coroutine and the socket take turns without hops between them.
    const std::shared_ptr<CncConnection> connection = CncConnection::make(task->task->strand(), machine);
    state->setConnection(connection);
    state->log(
        LogLevel::info, QStringLiteral("Connecting to %1:%2").arg(machine.ipAddress, QString::number(machine.port)));
    std::exception_ptr failure;
    try {
        co_await transfer(state, connection, preparation, name, task);
    } catch (...) {
        failure
            = state->cancelRequested() ? std::make_exception_ptr(UploadError::cancelled()) : std::current_exception();
    }
    connection->close();
    state->setConnection(nullptr);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

asio::awaitable<void> CncFileUploader::State::transfer(std::shared_ptr<State> state,
    std::shared_ptr<CncConnection> connection, FilePreparation& preparation, QString name,
    std::shared_ptr<UploadTask> task)
{
    const UploadTimings& timings = state->timings;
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
    try {
        const std::optional<QString> fileType = co_await capability(state, connection);
        state->log(LogLevel::info,
            fileType ? QStringLiteral("Machine reports ftype = %1; sending uncompressed").arg(*fileType)
                     : QStringLiteral("Machine did not report ftype; sending uncompressed"));
        co_await throwIfCancelled(state);

        const QByteArray command = CncFilename::uploadCommand(name);
        // The digest goes out a pause after the command: the command need not wait for all of it.
        co_await preparation.nearlyDigested();
        co_await throwIfCancelled(state);
        stage = Stage::pause;
        QByteArray start = packet(CncPacketType::fileStart, command).encoded();
        co_await connection->sendFrame(std::move(start), timings.packetWait);
        const asio::any_io_executor executor = co_await asio::this_coro::executor;
        asio::steady_timer pause(executor, timings.commandPause);
        const PreparedJobFilePtr file = co_await preparation.prepared();
        CncUploadSession session(file->size(), name, chunkSize, file->md5());
        const CncPacket digest = packet(CncPacketType::fileMD5, file->md5().toUtf8());
        session.setLastPacket(digest);
        state->log(LogLevel::info,
            QStringLiteral("Uploading %1 bytes to %2 in %3 chunks, md5 %4")
                .arg(QString::number(session.fileSize()), CncFilename::remotePath(name),
                    QString::number(session.chunkCount()), file->md5()));
        ChunkReadAhead chunks(state->files, file, chunkSize, task->task->strand());
        // Read during the rest of the pause: the first request finds its chunk.
        chunks.readAheadFrom(1);
        co_await pause.async_wait(asio::use_awaitable);
        co_await throwIfCancelled(state);
        co_await connection->sendFrame(digest.encoded(), timings.packetWait);
        stage = Stage::requests;
        co_await answerRequests(state, connection, std::move(session), chunks, task);
    } catch (...) {
        // Once interrupted, a send cut short fails with whatever the transport says: the user cancelled.
        failure = state->cancelRequested() ? std::make_exception_ptr(UploadError::cancelled())
                                           : uploadError(std::current_exception());
    }
    if (!failure) {
        co_return;
    }
    // A cancel is told to the machine before the command (it may have begun to listen) and once
    // the transfer runs, not during the pause between command and digest. A file that changed or
    // could not be read leaves the machine with bytes to throw away once it knows of the file.
    const bool cancelled = caught<UploadError>(failure) == UploadError::cancelled();
    const bool fileFailed = caught<FileSystemError>(failure).has_value();
    if ((cancelled && stage != Stage::pause) || (fileFailed && stage != Stage::beforeCommand)) {
        co_await sendCancel(connection, timings.cancelSendWait);
    }
    std::rethrow_exception(failure);
}

asio::awaitable<void> CncFileUploader::State::answerRequests(std::shared_ptr<State> state,
    std::shared_ptr<CncConnection> connection, CncUploadSession session, ChunkReadAhead& chunks,
    std::shared_ptr<UploadTask> task)
{
    const UploadTimings& timings = state->timings;
    const qint64 total = session.fileSize();
    constexpr qint64 mebibyte = qint64(1) << 20;
    // The machine checks the whole file before it reports the end.
    const UploadTimings::Duration verifyWait
        = timings.packetWait + timings.verifyWaitPerMiB * ((total + mebibyte - 1) / mebibyte);
    const Clock::time_point start = Clock::now();
    Clock::time_point lastProgress = start;
    qint64 sent = 0;
    bool verifying = false;
    for (;;) {
        co_await throwIfCancelled(state);

        std::optional<CncPacket> request;
        std::exception_ptr waitFailure;
        try {
            CncPacket next = co_await connection->nextPacket(verifying ? verifyWait : timings.packetWait);
            request = std::move(next);
        } catch (...) {
            waitFailure = uploadError(std::current_exception());
        }
        if (waitFailure) {
            state->log(LogLevel::error,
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
                state->log(LogLevel::debug, QStringLiteral("Machine: %1").arg(text->trimmed()));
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
                state->log(LogLevel::info,
                    QStringLiteral("the machine ended after %1 of %2 chunks")
                        .arg(QString::number(session.requestedChunks()), QString::number(session.chunkCount())));
            }
            state->log(LogLevel::info,
                QStringLiteral("Machine reported the end of the file after %1 bytes").arg(QString::number(sent)));
            task->progress(TransferProgress{TransferProgress::Phase::completed, total, total, 0});
            co_return;
        }
        if (std::holds_alternative<CncUploadSession::CancelledByMachine>(*event)) {
            state->log(LogLevel::error, QStringLiteral("Machine cancelled after %1 bytes").arg(QString::number(sent)));
            throw UploadError::rejected(QStringLiteral("The machine cancelled the transfer."));
        }
        QByteArray frame;
        if (const auto* wanted = std::get_if<CncUploadSession::SendChunk>(&*event)) {
            ChunkReadAhead::Chunk chunk = co_await chunks.take(wanted->number);
            session.setLastPacket(std::move(chunk.packet));
            frame = std::move(chunk.frame);
        } else {
            frame = std::get<CncUploadSession::Reply>(*event).packet.encoded();
        }
        co_await connection->sendFrame(std::move(frame), timings.packetWait);

        sent = std::min<qint64>(session.highestSequence() * session.chunkSize(), total);
        const Clock::time_point now = Clock::now();
        const bool verifyingNow = session.allChunksRequested() && sent == total;
        if (sent == total || now - lastProgress >= timings.progressSpacing) {
            lastProgress = now;
            const double elapsed = std::max(std::chrono::duration<double>(now - start).count(),
                std::chrono::duration<double>(timings.leastElapsed).count());
            const double rate = double(sent) / elapsed;
            task->progress(TransferProgress{
                verifying && verifyingNow ? TransferProgress::Phase::verifying : TransferProgress::Phase::uploading,
                sent, total, rate});
            if (verifyingNow && !verifying) {
                // The machine has every chunk now and checks the file before it reports the end.
                task->progress(TransferProgress{TransferProgress::Phase::verifying, total, total, rate});
            }
        }
        verifying = verifyingNow;
    }
}

asio::awaitable<std::optional<QString>> CncFileUploader::State::capability(
    std::shared_ptr<State> state, std::shared_ptr<CncConnection> connection)
{
    const UploadTimings& timings = state->timings;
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

asio::awaitable<void> CncFileUploader::State::throwIfCancelled(std::shared_ptr<State> state)
{
    const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
    if (cancellation.cancelled() != asio::cancellation_type::none || state->cancelRequested()) {
        throw UploadError::cancelled();
    }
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
