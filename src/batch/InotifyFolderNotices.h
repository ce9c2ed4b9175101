#pragma once

#include "batch/FolderNotices.h"

#include <asio/any_io_executor.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <memory>

namespace quorvel {

// A folder's change notices from the Linux kernel (inotify). Nothing else is watched: a folder of
// any size costs nothing while none of its files changes.
class InotifyFolderNotices final : public FolderNotices {
public:
    // Throws std::system_error when the kernel gives no inotify instance.
    explicit InotifyFolderNotices(const asio::any_io_executor& executor);
    ~InotifyFolderNotices() override;

    [[nodiscard]] bool watch(const QString& folder) override;
    [[nodiscard]] asio::awaitable<QList<FolderNotice>> next() override;

    // One for each program that watches; nothing when the kernel gives none (the loop then polls).
    [[nodiscard]] static std::unique_ptr<FolderNotices> make(const asio::any_io_executor& executor);

private:
    [[nodiscard]] QList<FolderNotice> readAll();

    asio::posix::stream_descriptor descriptor_;
    // The watch of the folder; -1 while none.
    int watch_ = -1;
};

} // namespace quorvel
