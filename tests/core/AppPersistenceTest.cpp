/*
 * Writes values through an AppPersistence and checks what comes back once the preferences file has
 * been opened again. Each test goes through reopen(), which drops the persistence, replaces its
 * store and builds a new persistence over the same temporary file. Odd or damaged content is put
 * into that file beforehand, either through a second, short-lived store or as raw file text. The
 * job files in the lists are real files in a temporary folder, because a recent file counts only
 * while it is a regular file on disk.
 */
#include "core/AppPersistence.h"
#include "support/QtPrinters.h"
#include "support/TemporaryStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <string_view>

#include <sys/stat.h>

namespace quorvel {
namespace {

using testing::TemporaryStore;

// The text needs its trailing Z: Qt reads an ISO time without an offset as local time, and the
// comparisons would then depend on the machine's time zone.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

Machine mill()
{
    return Machine{QStringLiteral("Mill 1"), QStringLiteral("R2"), QStringLiteral("192.168.1.20"), 2222,
        ConnectionStatus::connected};
}

// Recent files are kept only while they are job files: "/jobs/NAME" stands for a real file in
// a folder of the test's own.
const QTemporaryDir& jobsFolder()
{
    // Being static, the folder is made on first use and serves every test in the process, so a
    // file made by one test is still there for the next.
    static const QTemporaryDir folder;
    return folder;
}

QString jobPath(const QString& path)
{
    // The prefix has to go because QTemporaryDir::filePath() takes relative names only.
    // "/jobs/a.nc" becomes "a.nc" inside the folder, and "/jobs/" alone becomes the folder's path
    // without a final slash.
    return jobsFolder().filePath(QString(path).remove(QStringLiteral("/jobs/")));
}

// Makes the file on disk as well as its description. The size goes into the description only; a
// new file is empty whatever size is given.
JobFile jobFile(const char* path, qint64 size, std::optional<QDateTime> modifiedAt = std::nullopt)
{
    const QString location = jobPath(QString::fromUtf8(path));
    QFile file(location);
    // Opening is enough to create the file, and Append leaves one that is already there as it is,
    // so a test can call this again just to build an expected value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    return JobFile{QUrl::fromLocalFile(location), size, std::move(modifiedAt)};
}

UploadRecord record(const char* time)
{
    // The path stays literal, unlike that of a recent file: an upload is read back without any
    // such file on disk. The umlaut and the space have to survive the encoding.
    return UploadRecord{QStringLiteral("192.168.1.20:2222"), QStringLiteral("/jobs/Fräse 1.nc"), 123456, utc(time)};
}

class AppPersistenceTest : public ::testing::Test {
protected:
    // A fresh store and persistence over the same file, as after a restart.
    AppPersistence& reopen()
    {
        // The persistence is built over *store_, so it goes before that store is replaced. This
        // also ends the life of whatever an earlier reopen() returned: a reference kept from then
        // must not be used any more.
        persistence_.reset();
        store_ = file_.open();
        persistence_ = std::make_unique<AppPersistence>(*store_);
        return *persistence_;
    }
    // With file:///jobs/ standing for the test's folder of job files.
    static QByteArray inJobsFolder(QByteArray bytes)
    {
        return bytes.replace("file:///jobs/", QUrl::fromLocalFile(jobPath("/jobs/")).toEncoded() + '/');
    }
    void storeRaw(const char* key, const QByteArray& bytes)
    {
        // This store is separate from store_ and closes on return. Call reopen() afterwards to
        // read what was put here.
        auto store = file_.open();
        store->setData(QString::fromLatin1(key), inJobsFolder(bytes));
    }

    // The order matters on destruction: the persistence goes first, then its store, then the
    // temporary file under both.
    TemporaryStore file_;
    std::unique_ptr<PreferencesStore> store_;
    std::unique_ptr<AppPersistence> persistence_;
};

TEST_F(AppPersistenceTest, ValuesReadBackAfterARestart)
{
    Machine noModel = mill();
    noModel.model.reset();
    // One file has a time with milliseconds and a space in its name, the other has no time and a
    // size of zero, so a missing time and an empty file must both survive.
    const QList<JobFile> files{
        jobFile("/jobs/a b.nc", 10, utc("2024-05-06T07:08:09.123Z")), jobFile("/jobs/c.gcode", 0)};
    // Times are stored as seconds since the start of 2001, so these become 762757567.891 and
    // 0.001. The large one would lose its milliseconds in a single-precision number.
    const QList<UploadRecord> uploads{record("2025-03-04T05:06:07.891Z"), record("2001-01-01T00:00:00.001Z")};

    // Each machine gets its own write and its own restart, so the second, which has no model, also
    // shows that the first one's model does not linger.
    for (const Machine& machine : {mill(), noModel}) {
        reopen().setSelectedMachine(machine);
        EXPECT_EQ(reopen().selectedMachine(), machine);
    }
    AppPersistence& persistence = reopen();
    persistence.setRecentFiles(files);
    persistence.setUploads(uploads);

    AppPersistence& restarted = reopen();
    EXPECT_EQ(restarted.recentFiles(), files);
    // Timestamps keep their fractional seconds through the stored number.
    EXPECT_EQ(restarted.uploads(), uploads);
}

TEST_F(AppPersistenceTest, NothingRemovesTheKey)
{
    AppPersistence& persistence = reopen();
    persistence.setSelectedMachine(mill());
    persistence.setRecentFiles(QList<JobFile>{jobFile("/jobs/a.nc", 1)});
    persistence.setSelectedMachine(std::nullopt);
    persistence.setRecentFiles(std::nullopt);

    // This is the store just written to, so the key must be gone at once and not only after the
    // next restart.
    EXPECT_FALSE(store_->contains(QStringLiteral("selectedMachine")));
    EXPECT_FALSE(store_->contains(QStringLiteral("recentFiles")));
    EXPECT_EQ(reopen().selectedMachine(), std::nullopt);
    EXPECT_EQ(persistence_->recentFiles(), std::nullopt);
}

TEST_F(AppPersistenceTest, StoredFormIsCompactJsonInADataBlob)
{
    reopen().setUploads(QList<UploadRecord>{record("2001-01-01T00:00:01.500Z")});
    const std::optional<QByteArray> bytes = store_->data(QStringLiteral("uploads"));
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(bytes->contains('\n'));
    const QJsonArray array = QJsonDocument::fromJson(*bytes).array();
    ASSERT_EQ(array.size(), 1);
    // The time is one and a half seconds past the start of 2001. 1.5 is exact in binary, which
    // allows a plain comparison.
    EXPECT_EQ(array[0].toObject().value(QStringLiteral("uploadedAt")).toDouble(), 1.5);
    // toInteger() gives 0 for anything but a whole number, so a size written as a string would
    // fail here.
    EXPECT_EQ(array[0].toObject().value(QStringLiteral("fileSize")).toInteger(), 123456);
}

TEST_F(AppPersistenceTest, UnreadableContentReadsAsAbsentUntilTheNextWrite)
{
    // Apart from plain garbage and empty content, the cases are close to valid: an array left
    // open, an object where a list belongs or the reverse, a size given as a string, and a status
    // with a capital letter.
    const struct {
        const char* key = nullptr;
        QByteArray bytes;
    } damaged[] = {
        // The second file lacks its size: the whole list is dropped.
        {"recentFiles", R"([{"url":"file:///jobs/a.nc","size":1},{"url":"file:///jobs/b.nc"}])"},
        {"recentFiles", "[{\"url\":\"file:///jobs/a.nc\",\"size\":1}"},
        {"uploads", R"({"machineID":"1.2.3.4:2222","filePath":"/a.nc","fileSize":1,"uploadedAt":0})"},
        {"uploads", R"([{"machineID":"1.2.3.4:2222","filePath":"/a.nc","fileSize":"1","uploadedAt":0}])"},
        {"uploads", "\xff\xfe garbage"},
        {"selectedMachine", R"({"name":"Mill","ipAddress":"1.2.3.4","port":2222,"status":"Busy"})"},
        {"selectedMachine", R"([{"name":"Mill","ipAddress":"1.2.3.4","port":2222,"status":"busy"}])"},
        {"selectedMachine", ""},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.bytes.toStdString());
        storeRaw(d.key, d.bytes);
        AppPersistence& persistence = reopen();
        // All three values are read in each round because the keys of earlier rounds keep their
        // damaged bytes. In the third round, for example, recentFiles still holds the unclosed
        // array while uploads holds a lone object.
        EXPECT_EQ(persistence.recentFiles(), std::nullopt);
        EXPECT_EQ(persistence.uploads(), std::nullopt);
        EXPECT_EQ(persistence.selectedMachine(), std::nullopt);
        // Reading leaves the content alone.
        EXPECT_EQ(store_->data(QString::fromLatin1(d.key)), inJobsFolder(d.bytes));
    }

    AppPersistence& persistence = reopen();
    persistence.setRecentFiles(QList<JobFile>{jobFile("/jobs/new.nc", 5)});
    persistence.setUploads(QList<UploadRecord>{record("2025-01-01T00:00:00.000Z")});
    persistence.setSelectedMachine(mill());
    EXPECT_EQ(reopen().recentFiles(), QList<JobFile>{jobFile("/jobs/new.nc", 5)});
    // The reopen() above destroyed the object behind the local reference, so the remaining reads
    // go through the member.
    EXPECT_EQ(persistence_->uploads(), QList<UploadRecord>{record("2025-01-01T00:00:00.000Z")});
    EXPECT_EQ(persistence_->selectedMachine(), mill());
}

TEST_F(AppPersistenceTest, DamagedFileAndValuesOfAnotherTypeReadAsAbsent)
{
    // Two of the keys hold plain text where a data blob is expected, and the third starts a blob
    // that never ends.
    file_.writeFile("[General]\nselectedMachine=Mill 1\nuploads=true\nrecentFiles=@ByteArray(\n\x01\x02");
    AppPersistence& persistence = reopen();
    EXPECT_EQ(persistence.selectedMachine(), std::nullopt);
    EXPECT_EQ(persistence.uploads(), std::nullopt);
    EXPECT_EQ(persistence.recentFiles(), std::nullopt);

    persistence.setSelectedMachine(mill());
    EXPECT_EQ(reopen().selectedMachine(), mill());
}

TEST_F(AppPersistenceTest, ReadsOptionalAndUnknownMembers)
{
    // Members come in another order than usual, with an unknown one among them. The %20 in the URL
    // must come back as a space in the path.
    storeRaw("recentFiles", R"([{"size":7,"extra":[1],"url":"file:///jobs/a%20b.nc"}])");
    storeRaw("uploads",
        R"([{"note":"x","uploadedAt":0.25,"fileSize":7,"filePath":"/jobs/a b.nc","machineID":"10.0.0.7:80"}])");
    // A null model counts the same as no model at all.
    storeRaw("selectedMachine", R"({"status":"busy","port":80,"ipAddress":"10.0.0.7","model":null,"name":"M"})");

    AppPersistence& persistence = reopen();
    EXPECT_EQ(persistence.recentFiles(), QList<JobFile>{jobFile("/jobs/a b.nc", 7)});
    EXPECT_EQ(persistence.uploads(),
        QList<UploadRecord>(
            {{QStringLiteral("10.0.0.7:80"), QStringLiteral("/jobs/a b.nc"), 7, utc("2001-01-01T00:00:00.250Z")}}));
    EXPECT_EQ(persistence.selectedMachine(),
        (Machine{QStringLiteral("M"), std::nullopt, QStringLiteral("10.0.0.7"), 80, ConnectionStatus::busy}));
}

TEST_F(AppPersistenceTest, RecentFilesThatAreNoLongerRegularJobFilesAreLeftOut)
{
    const JobFile kept = jobFile("/jobs/kept.nc", 1);
    struct Case {
        const char* label;
        // Runs after the list has been stored, so the file is still regular when it is written and
        // is found changed only on reading.
        std::function<void(const QString& path)> change;
    };
    const Case cases[] = {
        {"deleted", [](const QString& path) { EXPECT_TRUE(QFile::remove(path)); }},
        {"now a FIFO",
            [](const QString& path) {
                EXPECT_TRUE(QFile::remove(path));
                EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            }},
        {"now a link to a device",
            [](const QString& path) {
                EXPECT_TRUE(QFile::remove(path));
                EXPECT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
            }},
        {"now a folder",
            [](const QString& path) {
                EXPECT_TRUE(QFile::remove(path));
                EXPECT_TRUE(QDir().mkdir(path));
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The label doubles as the file's name, for example "now a FIFO.nc", which keeps the cases
        // apart in the shared folder.
        const JobFile changed = jobFile(QStringLiteral("/jobs/%1.nc").arg(QString::fromLatin1(c.label)).toUtf8(), 1);
        const QString path = changed.url.toLocalFile();
        reopen().setRecentFiles(QList<JobFile>{changed, kept});
        c.change(path);
        // Only the changed file drops out. An entry that cannot be parsed costs the whole list
        // instead.
        EXPECT_EQ(reopen().recentFiles(), QList<JobFile>{kept});
    }
    // A stored name that no job file may carry is left out too.
    storeRaw("recentFiles", R"([{"url":"file:///jobs/a%0Ab.nc","size":1}])");
    // The file really exists under the name with the line break that %0A stands for, so the name
    // alone is the reason to leave it out. The result is an empty list, not an absent one.
    EXPECT_TRUE(QFile(jobPath(QStringLiteral("/jobs/a\nb.nc"))).open(QIODevice::WriteOnly));
    EXPECT_EQ(reopen().recentFiles(), QList<JobFile>{});
}

TEST_F(AppPersistenceTest, ValueThatCannotBeWrittenRemovesItsKey)
{
    AppPersistence& persistence = reopen();
    // A valid value is stored first, so that the failed write has something to remove; the older
    // uploads must not stay in its place.
    persistence.setUploads(QList<UploadRecord>{record("2025-01-01T00:00:00.000Z")});
    UploadRecord timeless = record("2025-01-01T00:00:00.000Z");
    timeless.uploadedAt = QDateTime();
    persistence.setUploads(QList<UploadRecord>{timeless});

    EXPECT_FALSE(store_->contains(QStringLiteral("uploads")));
    EXPECT_EQ(reopen().uploads(), std::nullopt);
}

TEST_F(AppPersistenceTest, NoticesAtTheEndOfUploadsAreOnUntilTurnedOff)
{
    EXPECT_TRUE(reopen().notifyWhenUploadsEnd());
    reopen().setNotifyWhenUploadsEnd(false);
    EXPECT_FALSE(reopen().notifyWhenUploadsEnd());
    // The bytes replace the false stored above, so the answer is the default again and not the
    // last valid choice.
    storeRaw("notifyWhenUploadsEnd", "not a Boolean");
    EXPECT_TRUE(reopen().notifyWhenUploadsEnd());
}

TEST_F(AppPersistenceTest, TheWatchedFoldersMachineAndTimesReadBackAndOnlyWholeNumbersInRangeCount)
{
    EXPECT_EQ(reopen().watchedFolderMachine(), std::nullopt);
    EXPECT_EQ(reopen().watchSettleTime(), std::nullopt) << "the watch's own";
    EXPECT_EQ(reopen().watchRetryLimit(), std::chrono::minutes(60));
    reopen().setWatchedFolderMachine(mill());
    reopen().setWatchSettleTime(std::chrono::seconds(12));
    reopen().setWatchRetryLimit(std::chrono::minutes(90));
    EXPECT_EQ(reopen().watchedFolderMachine(), mill());
    EXPECT_EQ(reopen().selectedMachine(), std::nullopt) << "a key of its own";
    EXPECT_EQ(reopen().watchSettleTime(), std::chrono::seconds(12));
    EXPECT_EQ(reopen().watchRetryLimit(), std::chrono::minutes(90));

    // The earlier 12 seconds and 90 minutes are overwritten, so each bad text must lead to the
    // default. 3601 tells the two ranges apart: too many as seconds, still accepted as minutes.
    for (const char* text : {"0", "-3", "2.5", "3601", "soon"}) {
        auto store = file_.open();
        store->setText(QStringLiteral("watchSettleSeconds"), QString::fromLatin1(text));
        store->setText(QStringLiteral("watchRetryMinutes"), QString::fromLatin1(text));
        // The store closes before reopen() opens the file for reading.
        store.reset();
        EXPECT_EQ(reopen().watchSettleTime(), std::nullopt) << text;
        EXPECT_EQ(reopen().watchRetryLimit(),
            text == std::string_view("3601") ? std::chrono::minutes(3601) : std::chrono::minutes(60))
            << text;
    }
}

TEST_F(AppPersistenceTest, TheRapidRateReadsBackAndAStoredRateOutOfRangeReadsAsTheDefault)
{
    EXPECT_EQ(reopen().rapidMillimetresPerMinute(), 5000);
    reopen().setRapidMillimetresPerMinute(1234.5);
    EXPECT_EQ(reopen().rapidMillimetresPerMinute(), 1234.5);
    // The upper limit itself is allowed; 100001 below is the first whole number past it.
    reopen().setRapidMillimetresPerMinute(100000);
    EXPECT_EQ(reopen().rapidMillimetresPerMinute(), 100000);

    // Qt's number parsing accepts "nan" and "inf", so a successful conversion alone is not enough
    // to take a rate.
    for (const char* text : {"0", "0.5", "-300", "100001", "1e300", "nan", "inf", "fast", ""}) {
        auto store = file_.open();
        store->setText(QStringLiteral("rapidRate"), QString::fromLatin1(text));
        store.reset();
        EXPECT_EQ(reopen().rapidMillimetresPerMinute(), 5000) << text;
    }
}

} // namespace
} // namespace quorvel
