/*
 * Drives an AppModel through hand-played discovery, connection-check and upload services, with a
 * temporary preferences store, real files and a clock that the tests set. A call on the model
 * starts an operation that appears in the shared log. The test then plays the service's part by
 * delivering machines, reporting progress or ending the run with or without an error. What follows
 * is read from the model's state, its signals and the store, which a second persistence object
 * reads and fills independently of the model. Announced machines wait for the end of the event
 * loop's turn, so a test must let that turn pass, or make a call that merges them, before it looks
 * at the list.
 */
#include "core/AppModel.h"
#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/TemporaryStore.h"

#include "base/FileSystemError.h"
#include "base/QuorvelError.h"
#include "values/ConnectionFailure.h"
#include "values/DiscoveryPacketError.h"
#include "values/UploadError.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <system_error>

namespace quorvel {
namespace {

using namespace testing;
using Phase = TransferProgress::Phase;

// The trailing Z in the text gives a UTC time, so adding seconds or days never crosses a
// daylight-saving change of the computer running the tests.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

Machine machine(const char* name, const char* ipAddress, quint16 port = 2222,
    ConnectionStatus status = ConnectionStatus::discovered)
{
    return Machine{QString::fromUtf8(name), std::nullopt, QString::fromLatin1(ipAddress), port, status};
}

QStringList namesOf(const QList<Machine>& machines)
{
    QStringList names;
    for (const Machine& m : machines) {
        names.append(m.name);
    }
    return names;
}

// The exception is stored under the static type of the argument, so pass the concrete error
// itself. Passing a reference to a base class would slice it, and a handler for the derived type
// would no longer match.
template <typename E> std::exception_ptr errorOf(E error)
{
    return std::make_exception_ptr(std::move(error));
}

// The order of the members matters: the store is opened from file_, stored_ refers to the store,
// and log_ is taken from services_. A model's clock captures the fixture, so no model may outlive
// it.
class AppModelTest : public ::testing::Test {
protected:
    // Every model made in one test works on the same store. Values written through stored_
    // beforehand are its starting state, and what it saves can be read back through stored_. The
    // clock reads now_ at each call, so changing now_ moves the time for a model that already
    // exists.
    std::unique_ptr<AppModel> makeModel()
    {
        return std::make_unique<AppModel>(
            services_.make(), std::make_unique<AppPersistence>(*store_), [this] { return now_; });
    }

    // A real file in the jobs folder.
    JobFile job(const QString& name, const QByteArray& content = "G0 X0\n")
    {
        // Opening for writing truncates, so a second call with the same name replaces the content.
        // The file is closed before JobFile looks at it, because buffered bytes might otherwise be
        // missing from the size; the default content gives 6 bytes.
        QFile file(jobs_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        return JobFile::fromLocation(QUrl::fromLocalFile(file.fileName()));
    }

    // A model with a selected (and checked) machine and file, ready to upload.
    std::unique_ptr<AppModel> readyModel(const JobFile& file)
    {
        auto model = makeModel();
        model->selectMachine(mill_);
        // Ends the check that selectMachine() has just started, so no check is left running when
        // the upload begins. It takes the last entry because the log also holds the checks of
        // models made earlier in the same test.
        log_->checks.back()->end();
        model->chooseFile(file);
        return model;
    }

    // Builds the record expected for an upload of this file to this machine. The machine's name
    // and status play no part, just its id.
    UploadRecord recordOf(const JobFile& file, const Machine& target, const QDateTime& at) const
    {
        return UploadRecord{target.id(), file.id(), file.size, at};
    }

    // Announcements reach the list together, at the end of the event loop's turn.
    static void nextTurn() { QCoreApplication::processEvents(); }

    TemporaryStore file_;
    std::unique_ptr<PreferencesStore> store_ = file_.open();
    // A second view of the store, separate from the one each model owns, so the tests see what was
    // really saved and not what a model remembers.
    AppPersistence stored_{*store_};
    FakeServices services_;
    std::shared_ptr<ServiceLog> log_ = services_.log;
    // A fixed start time keeps the age limits exact; tests move it forward themselves.
    QDateTime now_ = utc("2025-06-01T12:00:00.000Z");
    QTemporaryDir jobs_;
    const Machine mill_ = machine("Mill", "192.168.1.20");
};

// Construction

TEST_F(AppModelTest, StartsFromTheStoredStateAndStartsNothing)
{
    // Port and status differ from the defaults of machine(), so a load that lost either of them
    // would show in the comparison.
    const Machine storedMachine = machine("Mill", "10.0.0.7", 80, ConnectionStatus::connected);
    const JobFile kept = job(QStringLiteral("kept.nc"));
    const JobFile deleted = job(QStringLiteral("deleted.nc"));
    const QList<JobFile> storedFiles{deleted, kept};
    stored_.setSelectedMachine(storedMachine);
    stored_.setRecentFiles(storedFiles);
    // The raw bytes are taken while both files are still listed. The model then leaves the deleted
    // file out of its own list, and the later comparison shows that the stored list still holds
    // it.
    const std::optional<QByteArray> storedBytes = store_->data(QString::fromLatin1(AppPersistence::recentFilesKey));
    // The id of a job file is its path, which is why it can be handed to QFile::remove().
    ASSERT_TRUE(QFile::remove(deleted.id()));

    auto model = makeModel();
    EXPECT_EQ(model->selectedMachine(), storedMachine);
    EXPECT_EQ(model->machines(), QList<Machine>{storedMachine});
    EXPECT_EQ(model->recentFiles(), QList<JobFile>{kept});
    // Loading writes nothing back.
    EXPECT_EQ(store_->data(QString::fromLatin1(AppPersistence::recentFilesKey)), storedBytes);
    EXPECT_EQ(model->selectedFile(), std::nullopt);
    EXPECT_EQ(model->progress(), std::nullopt);
    EXPECT_FALSE(model->isDiscovering() || model->isCheckingConnection() || model->isUploading());
    EXPECT_TRUE(log_->discoveries.empty());
    EXPECT_TRUE(log_->checks.empty());
}

TEST_F(AppModelTest, StartsEmptyWithoutStoredState)
{
    auto model = makeModel();
    EXPECT_TRUE(model->machines().isEmpty());
    EXPECT_EQ(model->selectedMachine(), std::nullopt);
    EXPECT_TRUE(model->recentFiles().isEmpty());
}

// Discovery

TEST_F(AppModelTest, DiscoveryMergesMachinesInAStableLocaleAwareOrder)
{
    // The user's locale decides where Ö goes; German puts it with O.
    const QLocale userLocale;
    // German is the default just while the model is built, so the order expected below relies on
    // the model taking its locale at construction. Restoring the default at once keeps the other
    // tests on the user's locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto model = makeModel();
    QLocale::setDefault(userLocale);
    QSignalSpy machinesChanged(model.get(), &AppModel::machinesChanged);
    model->discover();
    ASSERT_EQ(log_->discoveries.size(), 1U);
    DiscoveryRun& run = *log_->discoveries[0];
    EXPECT_EQ(run.duration, std::chrono::seconds(3));
    EXPECT_TRUE(model->isDiscovering());

    run.deliver(machine("beta", "10.0.0.1"));
    // Alpha and alpha differ in case alone and count as equal when sorted, so the one that arrives
    // first stays first.
    run.deliver(machine("Alpha", "10.0.0.2"));
    run.deliver(machine("alpha", "10.0.0.3"));
    run.deliver(machine("Ökofräse", "10.0.0.4"));
    run.deliver(machine("zeta", "10.0.0.5"));
    EXPECT_TRUE(model->machines().isEmpty()) << "merged at the end of the turn";
    // The test compares with this count and not with a fixed number, because starting the scan may
    // already have signalled a change.
    const int changesBefore = machinesChanged.count();
    nextTurn();
    EXPECT_EQ(
        namesOf(model->machines()), (QStringList{"Alpha", "alpha", "beta", QString::fromUtf8("Ökofräse"), "zeta"}));
    EXPECT_EQ(machinesChanged.count(), changesBefore + 1) << "one change for the whole turn";

    // Same id: the whole entry is replaced where it stands, without sorting.
    run.deliver(machine("aaa busy", "10.0.0.1", 2222, ConnectionStatus::busy));
    // This address and port belong to beta, so beta's entry takes the new name and stays third.
    // Sorting at this point would have moved "aaa busy" to the front.
    nextTurn();
    EXPECT_EQ(
        namesOf(model->machines()), (QStringList{"Alpha", "alpha", "aaa busy", QString::fromUtf8("Ökofräse"), "zeta"}));
    EXPECT_EQ(model->machines()[2].status, ConnectionStatus::busy);

    // Enough equal names that an unstable sort would reorder them.
    QStringList arrival;
    // The turn ends after i = 0, 7, 14, 21, 28 and 35 and once after the loop, so the forty
    // machines are merged in groups of 1, 7, 7, 7, 7, 7 and 4. Arrival order must therefore hold
    // within a group and also between an earlier group and a later one. The alternating spelling
    // shows that case does not separate them.
    for (int i = 0; i < 40; ++i) {
        const Machine twin{i % 2 == 0 ? QStringLiteral("Twin") : QStringLiteral("tWIN"), std::nullopt,
            QStringLiteral("10.0.1.%1").arg(i), 2222, ConnectionStatus::discovered};
        arrival.append(twin.id());
        run.deliver(twin);
        if (i % 7 == 0) {
            nextTurn();
        }
    }
    nextTurn();
    QStringList twins;
    // Collects the ids in list order; the names are equal apart from case, so the ids alone show
    // who arrived first.
    for (const Machine& m : model->machines()) {
        if (m.name.compare(QStringLiteral("twin"), Qt::CaseInsensitive) == 0) {
            twins.append(m.id());
        }
    }
    EXPECT_EQ(twins, arrival);
    EXPECT_EQ(model->machines().last().name, QStringLiteral("zeta"));

    run.end();
    EXPECT_FALSE(model->isDiscovering());
    EXPECT_EQ(model->errorMessage(), std::nullopt);
}

TEST_F(AppModelTest, AScanListsAtMostItsLimitAndSaysThatMoreAnnouncedThemselves)
{
    // The stored selection is on the list when the scan begins and takes one of its places, which
    // leaves machineLimit - 1 for announced machines.
    stored_.setSelectedMachine(mill_);
    auto model = makeModel();
    QSignalSpy moreChanged(model.get(), &AppModel::moreMachinesAnnouncedChanged);
    model->discover();
    DiscoveryRun& run = *log_->discoveries[0];
    const auto numbered = [](int n) {
        return Machine{QStringLiteral("CNC %1").arg(n, 4, 10, QLatin1Char('0')), std::nullopt,
            QStringLiteral("10.0.%1.%2").arg(n / 250).arg(n % 250), 2222, ConnectionStatus::discovered};
    };
    // Of the machineLimit + 5 machines delivered, machineLimit - 1 fit beside Mill and six are
    // left out. Mill sorts after every CNC name and so ends up last.
    for (int n = 0; n < AppModel::machineLimit + 5; ++n) {
        run.deliver(numbered(n));
    }
    nextTurn();
    // The selected machine is one of them.
    ASSERT_EQ(model->machines().size(), AppModel::machineLimit);
    EXPECT_EQ(model->machines().front().name, QStringLiteral("CNC 0000"));
    EXPECT_EQ(model->machines().back().name, QStringLiteral("Mill"));
    EXPECT_TRUE(model->moreMachinesAnnounced());
    // Six machines were turned away, but the flag changes once, and so does its signal.
    EXPECT_EQ(moreChanged.count(), 1);

    // A listed machine is still updated; the ones beyond the limit stay out, also at the run's end.
    run.deliver(Machine{numbered(3).name, std::nullopt, numbered(3).ipAddress, 2222, ConnectionStatus::busy});
    run.deliver(numbered(AppModel::machineLimit + 7));
    run.end();
    EXPECT_EQ(model->machines().size(), AppModel::machineLimit);
    // No turn of the event loop has passed since the busy announcement. Ending the run must merge
    // what is still waiting, or this update would be lost.
    EXPECT_EQ(model->machines().at(3).status, ConnectionStatus::busy) << "merged before the run ended";
    EXPECT_FALSE(model->isDiscovering());

    model->discover();
    EXPECT_FALSE(model->moreMachinesAnnounced()) << "each scan starts afresh";
    EXPECT_EQ(namesOf(model->machines()), QStringList{"Mill"});
}

// The announced machine has the id of the selected one. The list entry takes the new name and
// status, while the selection is a copy of its own that keeps the name it was chosen with.
TEST_F(AppModelTest, MergingLeavesTheSelectionAlone)
{
    auto model = makeModel();
    model->selectMachine(mill_);
    log_->checks.back()->end();
    model->discover();
    log_->discoveries.back()->deliver(machine("Renamed", "192.168.1.20", 2222, ConnectionStatus::busy));
    nextTurn();

    EXPECT_EQ(model->machines()[0].name, QStringLiteral("Renamed"));
    EXPECT_EQ(model->selectedMachine()->name, QStringLiteral("Mill"));
}

TEST_F(AppModelTest, EachScanChecksTheSelectedMachineAgainAndShowsOnlyItsStatus)
{
    // Remembered as connected from an earlier run: no longer true once the machine is off.
    stored_.setSelectedMachine(machine("Mill", "192.168.1.20", 2222, ConnectionStatus::connected));
    // Making the model starts no check; the scan does, and it moves the remembered status to
    // connecting at once.
    auto model = makeModel();
    model->discover(); // what the window does when it appears
    ASSERT_EQ(log_->checks.size(), 1U);
    EXPECT_EQ(model->selectedMachine()->status, ConnectionStatus::connecting);
    EXPECT_EQ(model->machines()[0].status, ConnectionStatus::connecting);

    log_->checks[0]->end(errorOf(UploadError::timedOut()));
    EXPECT_EQ(model->selectedMachine()->status, ConnectionStatus::unavailable);
    // A check nobody asked for shows in the status, not in an alert.
    EXPECT_EQ(model->errorMessage(), std::nullopt);

    model->discover();
    ASSERT_EQ(log_->checks.size(), 2U);
    log_->checks[1]->end();
    EXPECT_EQ(model->selectedMachine()->status, ConnectionStatus::connected);
}

TEST_F(AppModelTest, RescanKeepsOnlyTheSelectionAndStopsTheEarlierRun)
{
    auto model = makeModel();
    model->discover();
    // A copy of the entry and not a reference, because the next scan adds to the log's list of
    // runs and may move its elements.
    const auto first = log_->discoveries[0];
    first->deliver(machine("A", "10.0.0.1"));
    first->deliver(machine("B", "10.0.0.2"));
    nextTurn();
    model->addManualMachine(QStringLiteral("10.0.0.9"), 2222);
    // Index 1 is B, as the manual machine was appended after A and B. Choosing B takes the
    // selection away from the manual machine, so the next scan drops that one too.
    model->selectMachine(model->machines()[1]);
    model->setErrorMessage(QStringLiteral("old"));

    model->discover();
    EXPECT_TRUE(first->cancelled);
    EXPECT_EQ(namesOf(model->machines()), QStringList{"B"});
    EXPECT_EQ(model->errorMessage(), std::nullopt);

    // The earlier run says nothing more, so it cannot end the newer run's discovering state.
    first->end();
    EXPECT_TRUE(model->isDiscovering());
    log_->discoveries[1]->end();
    EXPECT_FALSE(model->isDiscovering());

    // Choosing no machine is ignored and the selection stays, so callers cannot clear it this way.
    model->selectMachine(std::nullopt);
    EXPECT_EQ(model->selectedMachine()->name, QStringLiteral("B"));
}

TEST_F(AppModelTest, DiscoveryFailureIsReportedUnlessItIsACancellation)
{
    auto model = makeModel();
    model->discover();
    // There is no turn of the event loop before the run ends. Even a failing end first merges the
    // waiting announcement, so A is still listed afterwards.
    log_->discoveries[0]->deliver(machine("A", "10.0.0.1"));
    log_->discoveries[0]->end(errorOf(std::system_error(std::make_error_code(std::errc::address_in_use))));
    // The wording of a system error differs between platforms, so the expected text is built from
    // the same error code.
    EXPECT_EQ(model->errorMessage(),
        QStringLiteral("Discovery failed: ")
            + QString::fromStdString(std::make_error_code(std::errc::address_in_use).message()));
    EXPECT_EQ(namesOf(model->machines()), QStringList{"A"});
    EXPECT_FALSE(model->isDiscovering());

    model->discover();
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    // A cancelled scan ends the discovering state like a failed one but leaves no message.
    log_->discoveries[1]->end(errorOf(CancellationError()));
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_FALSE(model->isDiscovering());
}

// Manual machines

TEST_F(AppModelTest, ManualMachineWithAnUnacceptableAddressChangesNothing)
{
    auto model = makeModel();
    // The address must have exactly four parts, none empty, above 255 or written with a leading
    // zero, and no sign or space. Port 0 is refused with the same error kind even when the address
    // itself is good.
    const struct {
        const char* address = nullptr;
        quint16 port = 0;
    } refused[] = {{"192.168.1", 2222}, {"192.168.1.256", 2222}, {"192.168.01.20", 2222}, {"192.168..20", 2222},
        {"+1.2.3.4", 2222}, {" 1.2.3.4", 2222}, {"1.2.3.4.5", 2222}, {"1.2.3.4", 0}, {"", 2222}};
    for (const auto& r : refused) {
        try {
            model->addManualMachine(QString::fromLatin1(r.address), r.port);
            ADD_FAILURE() << r.address << " port " << r.port << " was accepted";
        } catch (const DiscoveryPacketError& error) {
            EXPECT_EQ(error.kind(), DiscoveryPacketError::Kind::invalidAddress) << r.address;
        }
    }
    EXPECT_TRUE(model->machines().isEmpty());
    EXPECT_EQ(model->selectedMachine(), std::nullopt);
    EXPECT_TRUE(log_->checks.empty());
    // Asks the store for the key itself, which shows that the refused addresses wrote no selection
    // at all.
    EXPECT_FALSE(store_->contains(QStringLiteral("selectedMachine")));
}

TEST_F(AppModelTest, ManualMachineIsAppendedSelectedStoredAndChecked)
{
    auto model = makeModel();
    model->discover();
    log_->discoveries[0]->deliver(machine("zeta", "10.0.0.1"));
    // The announcement of zeta is still waiting here and is merged before the manual machine is
    // added. The manual machine then goes to the end without sorting; by name it would stand
    // before zeta.
    model->addManualMachine(QStringLiteral("192.168.1.20"), 2222);

    const Machine manual{QStringLiteral("Manual machine"), std::nullopt, QStringLiteral("192.168.1.20"), 2222,
        ConnectionStatus::connecting};
    EXPECT_EQ(model->machines(), (QList<Machine>{machine("zeta", "10.0.0.1"), manual}));
    EXPECT_EQ(model->selectedMachine(), manual);
    EXPECT_EQ(stored_.selectedMachine(), manual);
    ASSERT_EQ(log_->checks.size(), 1U);
    EXPECT_EQ(log_->checks[0]->machine.id(), QStringLiteral("192.168.1.20:2222"));
    EXPECT_TRUE(model->isCheckingConnection());
}

TEST_F(AppModelTest, ManualMachineAtADiscoveredMachinesIdTakesTheListedEntry)
{
    auto model = makeModel();
    model->discover();
    log_->discoveries[0]->deliver(machine("Bench Router", "192.168.1.20"));
    // The waiting announcement has to be merged first, so that the id is found on the list.
    // Otherwise a second entry called Manual machine would appear for the same address and port.
    model->addManualMachine(QStringLiteral("192.168.1.20"), 2222);

    EXPECT_EQ(namesOf(model->machines()), QStringList{"Bench Router"});
    EXPECT_EQ(model->selectedMachine()->name, QStringLiteral("Bench Router"));
    EXPECT_EQ(model->selectedMachine()->status, ConnectionStatus::connecting);
    EXPECT_EQ(stored_.selectedMachine()->name, QStringLiteral("Bench Router"));
}

// Connection checks

TEST_F(AppModelTest, ConnectionCheckEndsConnectedOrUnavailable)
{
    auto model = makeModel();
    model->selectMachine(mill_);
    EXPECT_EQ(model->selectedMachine()->status, ConnectionStatus::discovered); // not listed: no status change
    // The scan puts the selection on the list. From here on a check has an entry whose status it
    // can change.
    model->discover();
    log_->discoveries[0]->deliver(mill_);
    model->selectMachine(mill_);
    EXPECT_EQ(model->machines()[0].status, ConnectionStatus::connecting);
    EXPECT_EQ(stored_.selectedMachine()->status, ConnectionStatus::connecting);

    log_->checks[1]->end();
    EXPECT_EQ(model->machines()[0].status, ConnectionStatus::connected);
    EXPECT_EQ(stored_.selectedMachine()->status, ConnectionStatus::connected);
    EXPECT_EQ(model->errorMessage(), std::nullopt);

    model->selectMachine(model->machines()[0]);
    // In the expected message, the characters U+2068 and U+2069 isolate the direction of the name,
    // so a machine name in a right-to-left script cannot reorder the sentence around it.
    log_->checks[2]->end(errorOf(UploadError::timedOut()));
    EXPECT_EQ(model->machines()[0].status, ConnectionStatus::unavailable);
    EXPECT_EQ(model->selectedMachine()->status, ConnectionStatus::unavailable);
    // The connector's time-out is the upload's; for a check the message names the machine.
    EXPECT_EQ(model->errorMessage(),
        QStringLiteral("Connection check failed: \u2068Mill\u2069 did not answer within 3 seconds."));
    EXPECT_FALSE(model->isCheckingConnection());
}

TEST_F(AppModelTest, OverlappingChecksEachUpdateTheirOwnMachine)
{
    auto model = makeModel();
    model->discover();
    const Machine other = machine("Other", "10.0.0.2");
    log_->discoveries[0]->deliver(mill_);
    log_->discoveries[0]->deliver(other);
    model->selectMachine(mill_);
    model->selectMachine(other);
    ASSERT_EQ(log_->checks.size(), 2U);
    // Selecting another machine leaves the earlier check running. Its result belongs to the
    // machine it was started for, not to whichever one is selected when it ends.
    EXPECT_FALSE(log_->checks[0]->cancelled);

    // The first check to finish ends the checking state, even with another still running.
    log_->checks[0]->end(errorOf(UploadError::timedOut()));
    EXPECT_FALSE(model->isCheckingConnection());
    EXPECT_EQ(model->machines()[0].status, ConnectionStatus::unavailable);
    EXPECT_EQ(model->selectedMachine()->name, QStringLiteral("Other"));
    EXPECT_EQ(model->selectedMachine()->status, ConnectionStatus::connecting);

    log_->checks[1]->end();
    EXPECT_EQ(model->machines()[1].status, ConnectionStatus::connected);
    EXPECT_EQ(model->selectedMachine()->status, ConnectionStatus::connected);
}

TEST_F(AppModelTest, CheckOfAMachineNoLongerListedChangesNoStatus)
{
    auto model = makeModel();
    model->discover();
    const Machine other = machine("Other", "10.0.0.2");
    log_->discoveries[0]->deliver(other);
    model->selectMachine(other);
    // Other loses the selection here, so the next scan drops it from the list while its check is
    // still running.
    model->selectMachine(mill_); // not listed
    model->discover();           // the list now holds only the (unlisted) selection
    EXPECT_EQ(namesOf(model->machines()), QStringList{"Mill"});

    // Other's check changes nothing; Mill's status is that of its own re-check from the re-scan.
    log_->checks[0]->end();
    EXPECT_EQ(model->machines()[0].status, ConnectionStatus::connecting);
    // The checking state is one flag for all checks, so the end of Other's check clears it
    // although Mill's status is still connecting.
    EXPECT_FALSE(model->isCheckingConnection());
}

// Files

TEST_F(AppModelTest, RecentFilesKeepTheEightNewestChoicesWithoutDuplicates)
{
    auto model = makeModel();
    QList<JobFile> files;
    for (int i = 0; i < 9; ++i) {
        files.append(job(QStringLiteral("job%1.nc").arg(i)));
    }
    for (int i = 0; i < 8; ++i) {
        model->chooseFile(files[i]);
    }
    // The list is 7, 6, 5, 4, 3, 2, 1, 0 at this point. Choosing 3 again moves it to the front and
    // gives 3, 7, 6, 5, 4, 2, 1, 0, still eight entries.
    model->chooseFile(files[3]);
    EXPECT_EQ(model->recentFiles().size(), 8);
    EXPECT_EQ(model->recentFiles()[0], files[3]);
    EXPECT_EQ(model->recentFiles()[1], files[7]);
    EXPECT_EQ(model->selectedFile(), files[3]);

    // A ninth file goes to the front and pushes out 0, the file whose last choice is the oldest.
    model->chooseFile(files[8]);
    const QList<JobFile> expected{files[8], files[3], files[7], files[6], files[5], files[4], files[2], files[1]};
    EXPECT_EQ(model->recentFiles(), expected);
    EXPECT_EQ(stored_.recentFiles(), expected);
}

TEST_F(AppModelTest, RemotePathUsesTheFileNameAsItIs)
{
    auto model = makeModel();
    EXPECT_EQ(model->remotePath(), std::nullopt);
    // The spaces and the # must reach the remote path unchanged; percent-encoding would give the
    // file another name on the machine.
    model->chooseFile(job(QStringLiteral("Front panel v2 #3.gcode")));
    EXPECT_EQ(model->remotePath(), QStringLiteral("/sd/gcodes/Front panel v2 #3.gcode"));
}

TEST_F(AppModelTest, PrepareUploadNeedsAMachineAFileAndNoRunningUpload)
{
    const JobFile file = job(QStringLiteral("a.nc"));
    auto model = makeModel();
    model->prepareUpload();
    model->chooseFile(file);
    model->prepareUpload();
    EXPECT_FALSE(model->showConfirmation());

    model->selectMachine(mill_);
    model->prepareUpload();
    EXPECT_TRUE(model->showConfirmation());

    // Starting the upload closes the confirmation, and while it runs a further prepareUpload()
    // cannot open it again.
    model->upload(false);
    EXPECT_FALSE(model->showConfirmation());
    model->prepareUpload();
    EXPECT_FALSE(model->showConfirmation());
}

TEST_F(AppModelTest, DuplicateWindowIsInclusiveAndMatchesMachinePathAndSize)
{
    const JobFile file = job(QStringLiteral("a.nc"), "0123456789");
    // The same name and address with another port is another id and so another machine for the
    // duplicate test.
    const Machine otherPort = machine("Mill", "192.168.1.20", 2223);
    // Each case differs from a matching record in one respect. The file has 10 bytes, so the
    // record with 11 fails on size alone. The first two cases sit on either side of the limit: a
    // record exactly 24 hours old still counts, one second more does not.
    const struct {
        const char* what = nullptr;
        UploadRecord record;
        bool duplicate = false;
    } cases[] = {
        {"exactly 86400 s old", recordOf(file, mill_, now_.addSecs(-86400)), true},
        {"86401 s old", recordOf(file, mill_, now_.addSecs(-86401)), false},
        {"just now", recordOf(file, mill_, now_), true},
        {"other port", recordOf(file, otherPort, now_), false},
        {"other size", UploadRecord{mill_.id(), file.id(), 11, now_}, false},
        {"other path", UploadRecord{mill_.id(), file.id() + QStringLiteral("x"), 10, now_}, false},
    };
    auto model = readyModel(file);
    EXPECT_FALSE(model->isRecentDuplicate());
    for (const auto& c : cases) {
        // The three-day-old record matches in everything but age and stands first, so the search
        // must go on past it to the record under test. The records are written after the model was
        // made, so the model has to read the store for each question.
        stored_.setUploads(QList<UploadRecord>{recordOf(file, mill_, now_.addDays(-3)), c.record});
        EXPECT_EQ(model->isRecentDuplicate(), c.duplicate) << c.what;
    }
}

TEST_F(AppModelTest, RecentEntryKeepsItsStoredSizeForTheDuplicateTest)
{
    const JobFile file = job(QStringLiteral("a.nc"), "0123456789");
    stored_.setUploads(QList<UploadRecord>{recordOf(file, mill_, now_.addSecs(-60))});
    auto model = readyModel(file);
    // The file on disk now has 21 bytes, while the recent entry still says 10. The stored record
    // also has 10, so choosing the recent entry counts as a duplicate; a size read afresh would
    // not match.
    job(QStringLiteral("a.nc"), "changed on disk since");
    model->chooseFile(model->recentFiles()[0]);
    EXPECT_EQ(model->selectedFile()->size, 10);
    EXPECT_TRUE(model->isRecentDuplicate());
}

// Uploads

TEST_F(AppModelTest, SuccessfulUploadRecordsItAndKeepsTheLastProgress)
{
    const JobFile file = job(QStringLiteral("a.nc"), "0123456789");
    auto model = readyModel(file);
    model->setErrorMessage(QStringLiteral("old"));
    model->prepareUpload();
    // The spy is set up just before the upload, so the two signals counted later are its start and
    // its end.
    QSignalSpy uploadingChanged(model.get(), &AppModel::isUploadingChanged);
    model->upload(false);

    EXPECT_FALSE(model->showConfirmation());
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_TRUE(model->isUploading());
    ASSERT_EQ(log_->uploads.size(), 1U);
    FakeUpload& upload = *log_->uploads[0];
    EXPECT_EQ(upload.file, file);
    EXPECT_EQ(upload.machine.id(), mill_.id());

    upload.progress({Phase::preparing, 0, 10, 0});
    upload.progress({Phase::uploading, 4, 10, 100});
    EXPECT_EQ(model->progress(), (TransferProgress{Phase::uploading, 4, 10, 100}));
    upload.progress({Phase::completed, 10, 10, 0});
    // Time passes between start and end, so the comparison with the stored record shows that the
    // end of the upload is what gets stamped.
    now_ = now_.addSecs(5);
    upload.end();

    EXPECT_FALSE(model->isUploading());
    EXPECT_EQ(uploadingChanged.count(), 2);
    EXPECT_EQ(model->progress(), (TransferProgress{Phase::completed, 10, 10, 0}));
    EXPECT_EQ(stored_.uploads(), QList<UploadRecord>{recordOf(file, mill_, now_)});
    EXPECT_TRUE(model->isRecentDuplicate());

    // The uploader is gone with its upload.
    model->cancelUpload();
    EXPECT_EQ(upload.userCancels, 0);
}

TEST_F(AppModelTest, UnconfirmedDuplicateDoesNotStart)
{
    const JobFile file = job(QStringLiteral("a.nc"));
    // The matching record is ten seconds old. Without the caller's consent upload() starts nothing
    // and leaves the confirmation open, so the user can still agree; passing true skips the
    // duplicate test.
    stored_.setUploads(QList<UploadRecord>{recordOf(file, mill_, now_.addSecs(-10))});
    auto model = readyModel(file);
    model->prepareUpload();
    model->upload(false);
    EXPECT_TRUE(model->showConfirmation());
    EXPECT_FALSE(model->isUploading());
    EXPECT_EQ(log_->uploads.size(), 0U);

    model->upload(true);
    EXPECT_TRUE(model->isUploading());
    EXPECT_EQ(log_->uploads.size(), 1U);
}

TEST_F(AppModelTest, EveryUploadHasAFreshUploaderAndOnlyTheFiftyNewestRecordsStay)
{
    const JobFile file = job(QStringLiteral("a.nc"));
    auto model = readyModel(file);
    for (int i = 0; i < 51; ++i) {
        // Uploads are one second apart, at seconds 1 to 51. The newest record comes first, so
        // second 51 leads, second 2 is last at now_ - 49 s, and second 1 has been dropped. Each
        // needs true, because from the second one on they are duplicates.
        now_ = now_.addSecs(1);
        model->upload(true);
        log_->uploads.back()->end();
    }
    EXPECT_EQ(log_->uploads.size(), 51U);
    const QList<UploadRecord> records = stored_.uploads().value_or(QList<UploadRecord>{});
    ASSERT_EQ(records.size(), 50);
    EXPECT_EQ(records.first().uploadedAt, now_);
    EXPECT_EQ(records.last().uploadedAt, now_.addSecs(-49));
}

TEST_F(AppModelTest, UploadEndsWithAnError)
{
    const JobFile file = job(QStringLiteral("a.nc"), "0123456789");
    const TransferProgress last{Phase::uploading, 4, 10, 100};
    // A cancellation keeps the 4 of 10 bytes already reported and changes the phase, whereas a
    // failure leaves the last progress exactly as it was.
    const TransferProgress cancelled{Phase::cancelled, 4, 10, 0};
    // A rejection normally gets the machine's prefix. The one that says the chosen file is empty
    // is about the file, so it appears without the prefix and with the name isolated. Cancellation
    // by the user gives a message; cancellation of the task gives none.
    const struct {
        const char* what = nullptr;
        std::exception_ptr error;
        std::optional<QString> message;
        TransferProgress progress;
    } ends[] = {
        {"rejected", errorOf(UploadError::rejected(QStringLiteral("SD card full"))),
            QStringLiteral("The machine rejected the upload: SD card full"), last},
        {"timed out", errorOf(UploadError::timedOut()),
            QStringLiteral("The machine did not respond before the upload timed out."), last},
        {"file unreadable", errorOf(FileSystemError(QStringLiteral("Permission denied"))),
            QStringLiteral("Could not read \u201C\u2068a.nc\u2069\u201D: Permission denied"), last},
        {"empty file", errorOf(UploadError::rejected(QStringLiteral("a.nc is empty."))),
            QStringLiteral("\u2068a.nc\u2069 is empty."), last},
        {"cancelled", errorOf(UploadError::cancelled()), QStringLiteral("The upload was cancelled."), cancelled},
        {"task cancelled", errorOf(CancellationError()), std::nullopt, cancelled},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.what);
        auto model = readyModel(file);
        model->upload(true);
        log_->uploads.back()->progress(last);
        log_->uploads.back()->end(e.error);
        EXPECT_EQ(model->errorMessage(), e.message);
        // A failure (not a cancellation) stays with the transfer for its card.
        EXPECT_EQ(model->uploadFailure(), e.progress.phase == Phase::cancelled ? std::nullopt : e.message);
        EXPECT_EQ(model->transferFile(), file);
        EXPECT_EQ(model->progress(), e.progress);
        EXPECT_FALSE(model->isUploading());
        // Checked after each end on the same store: no value at all means that none of the endings
        // so far has written an upload record.
        EXPECT_EQ(stored_.uploads(), std::nullopt);
    }
}

TEST_F(AppModelTest, AMachineThatDoesNotTakeTheUploadsConnectionIsUnavailable)
{
    const JobFile file = job(QStringLiteral("a.nc"), "0123456789");
    const TransferProgress preparing{Phase::preparing, 0, 10, 0};
    const TransferProgress uploading{Phase::uploading, 4, 10, 100};
    const auto systemError = [](std::errc code) { return errorOf(std::system_error(std::make_error_code(code))); };
    // The wrapper marks an error that came before the connection was made. The cause inside can be
    // the same time-out that also occurs later in a transfer, so the cause alone does not tell the
    // two apart.
    const auto notConnected = [](std::exception_ptr cause) { return errorOf(ConnectionFailure(std::move(cause))); };
    // The last phase does not decide the status. A time-out while preparing gives unavailable when
    // wrapped as a connection failure and leaves the machine connected when it comes bare. The
    // case without any progress shows that no report is needed either.
    const struct {
        const char* what = nullptr;
        std::optional<TransferProgress> last;
        std::exception_ptr error;
        ConnectionStatus status;
    } ends[] = {
        {"refused while connecting", preparing, notConnected(systemError(std::errc::connection_refused)),
            ConnectionStatus::unavailable},
        {"refused before any value", std::nullopt, notConnected(systemError(std::errc::connection_refused)),
            ConnectionStatus::unavailable},
        {"not accepted in time", preparing, notConnected(errorOf(UploadError::timedOut())),
            ConnectionStatus::unavailable},
        {"reset once connected", preparing, systemError(std::errc::connection_reset), ConnectionStatus::connected},
        {"time-out in the transfer", uploading, errorOf(UploadError::timedOut()), ConnectionStatus::connected},
        {"time-out before the first request", preparing, errorOf(UploadError::timedOut()), ConnectionStatus::connected},
        {"rejected", preparing, errorOf(UploadError::rejected(QStringLiteral("SD card full"))),
            ConnectionStatus::connected},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.what);
        // Listed and checked when the program last ran.
        stored_.setSelectedMachine(machine("Mill", "192.168.1.20", 2222, ConnectionStatus::connected));
        // The stored status is set back to connected before each model is made, because the case
        // before may have saved unavailable. The model lists the stored machine on its own, and no
        // check or scan runs here, so a changed status can come from the upload alone.
        auto model = makeModel();
        model->chooseFile(file);
        model->upload(true);
        if (e.last) {
            log_->uploads.back()->progress(*e.last);
        }
        log_->uploads.back()->end(e.error);
        EXPECT_EQ(model->selectedMachine()->status, e.status);
        EXPECT_EQ(model->machines().front().status, e.status);
        EXPECT_EQ(stored_.selectedMachine()->status, e.status);
        // One alert, the error's own words; the status makes none of its own.
        EXPECT_EQ(model->errorMessage(), describeError(e.error));
        EXPECT_FALSE(model->isCheckingConnection());
    }
}

TEST_F(AppModelTest, CancelAsksTheRunningUploader)
{
    const JobFile file = job(QStringLiteral("a.nc"), "0123456789");
    auto model = readyModel(file);
    model->cancelUpload(); // nothing runs: nothing happens

    model->upload(true);
    model->cancelUpload();
    FakeUpload& upload = *log_->uploads[0];
    EXPECT_EQ(upload.userCancels, 1);
    EXPECT_TRUE(model->isUploading()); // until the stream ends

    // The user's own cancel is no failure of the transfer, yet the alert says the file did not go.
    upload.end(errorOf(UploadError::cancelled()));
    // No progress was reported before the cancel, so the model supplies 0 bytes sent and takes the
    // total of 10 from the file.
    EXPECT_EQ(model->progress(), (TransferProgress{Phase::cancelled, 0, 10, 0}));
    EXPECT_EQ(model->errorMessage(), QStringLiteral("The upload was cancelled."));
    EXPECT_EQ(model->uploadFailure(), std::nullopt);
    EXPECT_FALSE(model->isUploading());
}

TEST_F(AppModelTest, GoingAwayStopsEveryTask)
{
    const JobFile file = job(QStringLiteral("a.nc"));
    auto model = readyModel(file);
    model->discover();
    model->selectMachine(mill_);
    model->upload(true);
    // Destroying the model must cancel all three running operations. The log is shared with the
    // fixture and outlives the model, so their state can still be read afterwards.
    model.reset();

    EXPECT_TRUE(log_->discoveries.back()->cancelled);
    EXPECT_TRUE(log_->checks.back()->cancelled);
    EXPECT_TRUE(log_->uploads.back()->cancelled);
}

TEST_F(AppModelTest, FinishedCheckReleasesItsHandleAfterItsCallback)
{
    auto model = makeModel();
    model->selectMachine(mill_);
    log_->checks[0]->end();
    EXPECT_FALSE(log_->checks[0]->cancelled);
    // Lets the event loop run once. The handle is released there and not inside the callback,
    // where releasing it would destroy the operation that is still calling.
    QTest::qWait(0);
    // Released, so the (finished) operation is marked as cancelled by the fake's handle.
    EXPECT_TRUE(log_->checks[0]->cancelled);
}

} // namespace
} // namespace quorvel
