// Local folders are watched with inotify; anything the program cannot classify is polled.
#include "base/NetworkFileSystem.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace quorvel {
namespace {

TEST(NetworkFileSystemTest, ALocalFolderIsNotOnANetworkFileSystem)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_FALSE(isOnNetworkFileSystem(folder.path().toStdString()));
    EXPECT_FALSE(isOnNetworkFileSystem("/proc"));
}

TEST(NetworkFileSystemTest, AMissingPathCountsAsOne)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_TRUE(isOnNetworkFileSystem((folder.path() + "/gone").toStdString()));
}

} // namespace
} // namespace quorvel
