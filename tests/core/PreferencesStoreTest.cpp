/*
 * Checks how PreferencesStore keeps typed values in an INI file, and what it does when the path
 * does not lead to a regular file. The first tests write through one store and read through
 * another over the same temporary file, or write the file's text by hand. The later ones put a
 * FIFO, a folder or a link in the file's place, using a pair of folders to see what appears beside
 * the link and beside its target. The store's message is caught by redirecting stderr, and a store
 * that could block runs on a thread of its own.
 */
#include "core/PreferencesStore.h"
#include "support/QtPrinters.h"
#include "support/TemporaryStore.h"

#include "QuorvelConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

using testing::TemporaryStore;

const QString key = QStringLiteral("automaticUpdateChecks");

TEST(PreferencesStore, BooleanSurvivesARestartAsText)
{
    TemporaryStore file;
    {
        // Leaving the block destroys the store, so the file is complete when its text is read
        // below.
        auto store = file.open();
        store->setBool(key, false);
        EXPECT_EQ(store->boolValue(key), false);
    }
    EXPECT_TRUE(file.readFile().contains("automaticUpdateChecks=false"));

    auto restarted = file.open();
    EXPECT_EQ(restarted->boolValue(key), false);
    restarted->setBool(key, true);
    // The store stays open while a second one reads the file, so the change has to be written out
    // explicitly first.
    restarted->sync();
    EXPECT_EQ(file.open()->boolValue(key), true);
}

TEST(PreferencesStore, BooleanReadFromTheFileAfterARestart)
{
    // What the file backend hands back once the program has restarted.
    const struct {
        const char* line = nullptr;
        std::optional<bool> expected;
    } cases[] = {
        {"automaticUpdateChecks=false", false},
        {"automaticUpdateChecks=true", true},
        {"automaticUpdateChecks=False", std::nullopt},
        {"automaticUpdateChecks=0", std::nullopt},
        {"automaticUpdateChecks=no", std::nullopt},
        {"automaticUpdateChecks=", std::nullopt},
        {"automaticUpdateChecks=@ByteArray(false)", std::nullopt},
        {"automaticUpdateChecks=false, true", std::nullopt},
        {"other=false", std::nullopt},
    };
    // Only the exact words "true" and "false" count. A different case, a number, a byte array or a
    // list, which is how Qt reads the unquoted comma, gives no value instead of a guess.
    for (const auto& c : cases) {
        TemporaryStore file;
        file.writeFile(QByteArray("[General]\n") + c.line + "\n");
        EXPECT_EQ(file.open()->boolValue(key), c.expected) << c.line;
    }
}

TEST(PreferencesStore, EachAccessorReadsOnlyItsOwnKindOfValue)
{
    TemporaryStore file;
    {
        auto store = file.open();
        store->setData(QStringLiteral("blob"), QByteArray("{\"a\":1}"));
        // The comma, the quotes and the @ all have a meaning of their own in Qt's INI format, so
        // this text comes back whole only if they are escaped.
        store->setText(QStringLiteral("text"), QStringLiteral("4F0C, \"quoted\" @text"));
        store->setBool(QStringLiteral("flag"), true);
    }
    auto store = file.open();
    EXPECT_EQ(store->data(QStringLiteral("blob")), QByteArray("{\"a\":1}"));
    EXPECT_EQ(store->text(QStringLiteral("text")), QStringLiteral("4F0C, \"quoted\" @text"));
    // A key of another kind reads as absent, exactly like one that does not exist; nothing is
    // converted.
    EXPECT_EQ(store->data(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(store->text(QStringLiteral("blob")), std::nullopt);
    EXPECT_EQ(store->boolValue(QStringLiteral("blob")), std::nullopt);
    EXPECT_EQ(store->data(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(store->data(QStringLiteral("missing")), std::nullopt);

    store->remove(QStringLiteral("blob"));
    EXPECT_FALSE(store->contains(QStringLiteral("blob")));
    store->sync();
    EXPECT_FALSE(file.open()->contains(QStringLiteral("blob")));
}

TEST(PreferencesStore, StandardStoreIsNamedAfterTheApplication)
{
    // This is the real store of the user running the test, so only its file name is asked for and
    // no value is set.
    const PreferencesStore store;
    EXPECT_TRUE(store.fileName().contains(QString::fromUtf8(config::appIdentifier))) << store.fileName().toStdString();
}

// What the program writes to stderr while the object lives.
class StderrCapture {
public:
    StderrCapture()
    {
        EXPECT_TRUE(file_.open());
        // Text already buffered belongs to the time before the capture, so it is flushed before
        // the descriptor is switched. The duplicate made next is what restore() later puts back.
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    // A copy would hold the same saved descriptor, and both objects would restore and close it.
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture() { restore(); }

    // Ends the capture: later output goes to the real stderr again. A second call returns the same
    // text.
    [[nodiscard]] QString text()
    {
        restore();
        // The redirected output moved the shared file position to the end, so it has to be rewound
        // before reading.
        file_.seek(0);
        return QString::fromLocal8Bit(file_.readAll());
    }

private:
    void restore()
    {
        // The flush comes first so that buffered text still lands in the temporary file. Setting
        // saved_ to -1 makes a second call do nothing, which the destructor relies on after
        // text().
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }

    QTemporaryFile file_;
    int saved_ = -1;
};

mode_t typeOf(const QString& path)
{
    struct stat status { };
    // lstat() looks at a link itself and does not follow it, so a link gives S_IFLNK whatever it
    // points to. 0 means that nothing is there.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

void makeFifo(const QString& path)
{
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

void makeLink(const QString& target, const QString& link)
{
    ASSERT_TRUE(QFile::link(target, link));
}

// Runs the scenario on a thread of its own, so that one stuck in open(2) on a FIFO fails the
// test instead of freezing it: the FIFO is then opened for writing, which lets the reader go.
void runUnfrozen(const std::function<void()>& scenario, const QString& fifo)
{
    auto done = std::async(std::launch::async, scenario);
    // A store that does not block finishes far sooner, so the limit costs time only when the test
    // fails.
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
        ADD_FAILURE() << "the store waited for the other end of " << fifo.toStdString();
        // Opening for writing releases a reader stuck in open(). With O_NONBLOCK this call fails
        // at once when there is no reader, so it cannot get stuck itself.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            ::close(writer);
        }
    }
    // Waits for the scenario to end, which matters because it uses the caller's variables by
    // reference, and passes on any exception it threw.
    done.get();
}

// The preferences file in one folder and whatever a link there leads to in another.
struct LinkedFolders {
    QTemporaryDir root;
    [[nodiscard]] QString config() const { return root.filePath(QStringLiteral("config")); }
    [[nodiscard]] QString elsewhere() const { return root.filePath(QStringLiteral("elsewhere")); }
    [[nodiscard]] QString file() const { return config() + QStringLiteral("/preferences.ini"); }
    [[nodiscard]] QString target() const { return elsewhere() + QStringLiteral("/preferences.ini"); }

    // Only the two folders are made. The test decides what, if anything, stands at file() and
    // target().
    LinkedFolders()
    {
        EXPECT_TRUE(QDir().mkpath(config()));
        EXPECT_TRUE(QDir().mkpath(elsewhere()));
    }
};

TEST(PreferencesStore, KeepsItsValuesInMemoryWhenTheFileIsNoRegularFile)
{
    struct Case {
        const char* label;
        // Makes the preferences file; returns the FIFO that could hold the store up, if any.
        std::function<QString(const LinkedFolders&)> make;
    };
    const Case cases[] = {
        {"fifo",
            [](const LinkedFolders& at) {
                makeFifo(at.file());
                return at.file();
            }},
        {"link to a fifo",
            [](const LinkedFolders& at) {
                makeFifo(at.target());
                makeLink(at.target(), at.file());
                return at.target();
            }},
        {"link to a folder",
            [](const LinkedFolders& at) {
                EXPECT_TRUE(QDir().mkpath(at.target()));
                makeLink(at.target(), at.file());
                return QString();
            }},
        {"folder",
            [](const LinkedFolders& at) {
                EXPECT_TRUE(QDir().mkpath(at.file()));
                return QString();
            }},
        {"link to nothing",
            [](const LinkedFolders& at) {
                makeLink(at.target(), at.file());
                return QString();
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const LinkedFolders at;
        const QString fifo = c.make(at);
        // Both types are noted before the store exists. For the link to nothing they are S_IFLNK
        // and 0, so a target created by the store would show up as a change from 0.
        const mode_t fileType = typeOf(at.file());
        const mode_t targetType = typeOf(at.target());

        StderrCapture stderrOutput;
        // The scenario only fills in these results; they are checked afterwards on the test's own
        // thread.
        bool inMemory = false;
        std::optional<bool> readBack;
        std::optional<QByteArray> blob;
        runUnfrozen(
            [&] {
                // The store is constructed inside the scenario because opening the file is already
                // a point where a FIFO could block.
                PreferencesStore store(at.file());
                inMemory = store.keepsValuesInMemory();
                store.setBool(key, false);
                store.setData(QStringLiteral("blob"), QByteArray("{}"));
                store.sync();
                store.remove(QStringLiteral("blob"));
                store.setBool(key, true);
                store.sync();
                // The last values must win: true replaced false, and the blob was removed after a
                // sync, so memory has to follow the same rules as a file would.
                readBack = store.boolValue(key);
                blob = store.data(QStringLiteral("blob"));
            },
            fifo);
        const QString said = stderrOutput.text();

        EXPECT_TRUE(inMemory);
        EXPECT_EQ(readBack, true);
        EXPECT_EQ(blob, std::nullopt);
        // Nothing replaced, nothing written next to the file or the link's target.
        EXPECT_EQ(typeOf(at.file()), fileType);
        EXPECT_EQ(typeOf(at.target()), targetType);
        if (fileType == S_IFLNK) {
            EXPECT_EQ(QFile::symLinkTarget(at.file()), at.target());
        }
        // Hidden and System are needed for the listing to include FIFOs, dangling links and dot
        // files, so a stray temporary or lock file would be noticed.
        EXPECT_EQ(QDir(at.config()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList{QStringLiteral("preferences.ini")});
        // The target's folder holds the target itself or, where the case made none, nothing at
        // all.
        EXPECT_LE(QDir(at.elsewhere())
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                      .size(),
            1);
        // Said once, naming the file, however often the store was written.
        EXPECT_EQ(said.count(QLatin1Char('\n')), 1) << said.toStdString();
        EXPECT_TRUE(said.startsWith(QStringLiteral("Quorvel: the preferences file \"%1\" ").arg(at.file())))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith(QStringLiteral("; the settings are kept in memory for this run only.\n")))
            << said.toStdString();
    }
}

TEST(PreferencesStore, WritesThroughALinkToARegularFileNextToItsTarget)
{
    const LinkedFolders at;
    {
        // The block closes the file, so its text is on disk before the store reads it.
        QFile target(at.target());
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write("[General]\nautomaticUpdateChecks=false\n");
    }
    makeLink(at.target(), at.file());

    StderrCapture stderrOutput;
    {
        PreferencesStore store(at.file());
        EXPECT_FALSE(store.keepsValuesInMemory());
        EXPECT_EQ(store.boolValue(key), false);
        store.setText(QStringLiteral("installIdentifier"), QStringLiteral("4F0C"));
    }
    EXPECT_EQ(stderrOutput.text(), QString());

    // Saving by renaming a new file over the path would have turned the link into a regular file,
    // so the link itself is checked and not only the content.
    EXPECT_EQ(QFile::symLinkTarget(at.file()), at.target());
    EXPECT_EQ(QDir(at.config()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
        QStringList{QStringLiteral("preferences.ini")});
    QFile target(at.target());
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    const QByteArray written = target.readAll();
    EXPECT_TRUE(written.contains("installIdentifier=4F0C")) << written.toStdString();
    // The value that was there before must survive the write, since saving puts out the whole file
    // and not just the new key.
    EXPECT_TRUE(written.contains("automaticUpdateChecks=false")) << written.toStdString();
    EXPECT_EQ(PreferencesStore(at.file()).text(QStringLiteral("installIdentifier")), QStringLiteral("4F0C"));
}

} // namespace
} // namespace quorvel
