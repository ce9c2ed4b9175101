/*
 * Turns the kernel's inotify events for one folder into FolderNotice values that a coroutine can
 * await. watch() puts the folder on the instance made in the constructor, next() sleeps until the
 * descriptor is readable, and readAll() empties it and sorts the events by kind. watch_ ties them
 * together: readAll() drops events of any other watch and sets it to -1 once the kernel has ended
 * the watch, after which file notices come again only when watch() succeeds.
 */
#include "batch/InotifyFolderNotices.h"

#include <QFile>

#include <asio/use_awaitable.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace quorvel {

namespace {

int newInstance()
{
    // readAll() reads until read() fails, so the descriptor must not block: a blocking one would
    // hold the executor's thread in the last read.
    const int descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), "inotify_init1");
    }
    return descriptor;
}

constexpr std::uint32_t fileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM;
// The folder itself: gone, moved, unmounted, its rights changed. IN_UNMOUNT and IN_IGNORED come
// whether asked for or not.
constexpr std::uint32_t folderEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_UNMOUNT | IN_IGNORED;

} // namespace

InotifyFolderNotices::InotifyFolderNotices(const asio::any_io_executor& executor) : descriptor_(executor, newInstance())
{ }

InotifyFolderNotices::~InotifyFolderNotices() = default;

std::unique_ptr<FolderNotices> InotifyFolderNotices::make(const asio::any_io_executor& executor)
{
    try {
        return std::make_unique<InotifyFolderNotices>(executor);
    } catch (const std::system_error&) {
        return nullptr;
    }
}

bool InotifyFolderNotices::watch(const QString& folder)
{
    const int descriptor = descriptor_.native_handle();
    const int watch = ::inotify_add_watch(
        descriptor, QFile::encodeName(folder).constData(), fileEvents | folderEvents | IN_ONLYDIR | IN_EXCL_UNLINK);
    // Adding a folder that is already watched returns the same number, so nothing is removed then.
    // When the call fails with -1, the old watch is removed too and nothing is watched.
    if (watch_ >= 0 && watch_ != watch) {
        // A folder moved away keeps its old watch: its notices are not this folder's any more.
        ::inotify_rm_watch(descriptor, watch_);
    }
    watch_ = watch;
    return watch_ >= 0;
}

asio::awaitable<QList<FolderNotice>> InotifyFolderNotices::next()
{
    for (;;) {
        co_await descriptor_.async_wait(asio::posix::stream_descriptor::wait_read, asio::use_awaitable);
        QList<FolderNotice> notices = readAll();
        // A wake-up can yield nothing, say when only a subfolder changed, so the wait starts again
        // rather than returning an empty list.
        if (!notices.isEmpty()) {
            co_return notices;
        }
    }
}

QList<FolderNotice> InotifyFolderNotices::readAll()
{
    QList<FolderNotice> notices;
    alignas(inotify_event) std::array<char, std::size_t{64} * 1024> buffer{};
    for (;;) {
        const ssize_t length = ::read(descriptor_.native_handle(), buffer.data(), buffer.size());
        if (length <= 0) {
            return notices;
        }
        for (ssize_t at = 0; at < length;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof event;
            at += ssize_t(sizeof event + event.len);
            // The overflow event carries watch number -1, so it has to be handled before the
            // comparison with watch_ drops it. Events were lost, hence the rescan.
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                notices.append(FolderNotice{FolderNotice::Kind::rescan, {}});
                continue;
            }
            if (event.wd != watch_ || watch_ < 0) {
                continue;
            }
            if (event.len == 0) {
                if ((event.mask & folderEvents) != 0) {
                    notices.append(FolderNotice{FolderNotice::Kind::rescan, {}});
                }
                if ((event.mask & IN_IGNORED) != 0) {
                    watch_ = -1;
                }
                continue;
            }
            // Subfolders are not watched.
            if ((event.mask & IN_ISDIR) != 0) {
                continue;
            }
            const QString fileName = QFile::decodeName(name);
            if ((event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0) {
                notices.append(FolderNotice{FolderNotice::Kind::closed, fileName});
            } else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
                notices.append(FolderNotice{FolderNotice::Kind::gone, fileName});
            } else if ((event.mask & (IN_CREATE | IN_MODIFY)) != 0) {
                notices.append(FolderNotice{FolderNotice::Kind::writing, fileName});
            }
        }
    }
}

} // namespace quorvel
