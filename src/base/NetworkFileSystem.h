#pragma once

#include <filesystem>

namespace quorvel {

// Whether the folder or file lives on a network or user-space file system (NFS, CIFS/SMB, FUSE,
// ...), where inotify misses other hosts' writes and a file's identity (inode, times) may change
// without its bytes changing, or stay while they change. An unreadable path counts as one: the
// callers then take the cautious way (poll, do not trust cached facts).
[[nodiscard]] bool isOnNetworkFileSystem(const std::filesystem::path& path);

} // namespace quorvel
