#include "base/NetworkFileSystem.h"

#include <sys/vfs.h>

#include <array>
#include <cstdint>

namespace quorvel {

namespace {

// Magic numbers of statfs(2)'s f_type for the file systems whose contents other hosts change.
constexpr std::array<std::uint32_t, 12> networkFileSystemMagics{
    0x6969U,     // NFS
    0xFF534D42U, // CIFS
    0xFE534D42U, // SMB2
    0x517BU,     // SMB
    0x65735546U, // FUSE
    0x01021997U, // v9fs
    0x564C0000U, // VirtualBox shared folders (vboxsf)
    0x73757245U, // Coda
    0x5346414FU, // AFS
    0x6B414653U, // kAFS
    0x00C36400U, // Ceph
    0x47504653U, // GPFS
};

} // namespace

bool isOnNetworkFileSystem(const std::filesystem::path& path)
{
    struct statfs facts { };
    if (::statfs(path.c_str(), &facts) != 0) {
        return true;
    }
    const auto magic = static_cast<std::uint32_t>(facts.f_type);
    for (const std::uint32_t networkMagic : networkFileSystemMagics) {
        if (magic == networkMagic) {
            return true;
        }
    }
    return false;
}

} // namespace quorvel
