// The model's watched folder on a real folder through the desktop's watching service; uploads go
// to a fake uploader.
#include "app/FolderWatchService.h"
#include "core/AppModel.h"
#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/TemporaryStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

TEST(WatchedFolderServiceTest, NewJobFilesOfTheFolderGoToItsMachineAndOldOnesStay)
{
    QTemporaryDir folder;
    const auto write = [&folder](const QString& name) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("G0 X0\n");
    };
    write(QStringLiteral("before.nc"));
    testing::TemporaryStore storeFile;
    const auto store = storeFile.open();
    testing::FakeServices services;
    EngineServices fakes = services.make();
    bool watching = false;
    fakes.folderWatching = std::make_unique<FolderWatchService>(
        EngineBridge::make(), FolderWatchTimings{500ms, 500ms}, [&watching] { watching = true; });
    AppModel model(std::move(fakes), std::make_unique<AppPersistence>(*store));
    model.setWatchedFolderMachine(Machine{
        QStringLiteral("Mill 1"), std::nullopt, QStringLiteral("127.0.0.1"), 2222, ConnectionStatus::discovered});

    model.setFolderWatch(folder.path(), true);
    // The folder as it is now is listed first, off the UI thread, and taken in on it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watching; }, 5000));
    write(QStringLiteral("after.NC"));
    write(QStringLiteral("notes.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services.log->uploads.empty(); }, 5000));
    EXPECT_EQ(services.log->uploads[0]->machine.name, QStringLiteral("Mill 1")) << "nothing selected";
    QTest::qWait(1000); // twice the settle time
    ASSERT_EQ(services.log->uploads.size(), 1U);
    EXPECT_EQ(services.log->uploads[0]->file.fileName(), QStringLiteral("after.NC"));
    EXPECT_EQ(model.lastWatchedFile(), QStringLiteral("after.NC"));
    services.log->uploads[0]->end();

    // Gone, then back: said, and watched again.
    const QString path = folder.path();
    ASSERT_TRUE(QDir(path).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.watchedFolderReadable(); }, 5000));
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.watchedFolderReadable(); }, 5000));
    write(QStringLiteral("back.nc"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return services.log->uploads.size() == 2; }, 5000));
    EXPECT_EQ(services.log->uploads[1]->file.fileName(), QStringLiteral("back.nc"));
    services.log->uploads[1]->end();

    // Off: a new file stays where it is.
    model.setFolderWatch(folder.path(), false);
    write(QStringLiteral("later.nc"));
    QTest::qWait(1000); // twice the settle time
    EXPECT_EQ(services.log->uploads.size(), 2U);
}

} // namespace
} // namespace quorvel
