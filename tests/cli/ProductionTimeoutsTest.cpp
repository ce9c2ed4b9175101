/*
 * Compares the default waits of the upload, the command line tool, the connection check, the
 * folder watch and the update feed with fixed values. Most come straight from default-constructed
 * timings structs; the feed's deadline has to be read from a live UpdateChecker. A deliberate
 * change of a default must be made in this table as well.
 */
#include "cli/CliArguments.h"
#include "cli/CliTimings.h"
#include "link/NetworkMachineConnector.h"
#include "support/TemporaryStore.h"
#include "transfer/UploadTimings.h"
#include "update/UpdateChecker.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using Duration = std::chrono::steady_clock::duration;

// The checker needs a preferences store, so a temporary one is opened for it. The file is declared
// first and is therefore destroyed last, after the store and the checker that use it.
std::chrono::milliseconds feedDeadlineByDefault()
{
    const testing::TemporaryStore file;
    const auto store = file.open();
    const UpdateChecker checker(QStringLiteral("1.0"), *store);
    return checker.timings().deadline;
}

// Every wait the product is built with. Tests shrink them through the timings structs, so only
// this table notices when a default changes.
TEST(ProductionTimeouts, AreTheProductsValues)
{
    const UploadTimings upload;
    const CliTimings cli;
    struct Case {
        const char* wait;
        // One fine-grained type for the whole table: milliseconds, seconds and hours all convert
        // to it without loss.
        Duration actual;
        Duration expected;
    };
    for (const Case& c : {
             Case{"connect", upload.connectTimeout, 5s},
             Case{"capability answer in all", upload.capabilityDeadline, 2s},
             Case{"capability answer, each packet", upload.capabilityPacketWait, 400ms},
             Case{"pause between command and digest", upload.commandPause, 200ms},
             Case{"each packet and send of the transfer", upload.packetWait, 9s},
             Case{"the machine's check, per MiB", upload.verifyWaitPerMiB, 1s},
             Case{"the fileCancel of a cancel", upload.cancelSendWait, 500ms},
             Case{"spacing of progress values", upload.progressSpacing, 50ms},
             Case{"least elapsed time of the rate", upload.leastElapsed, 1ms},
             Case{"connection check", NetworkMachineConnector::defaultTimeout, 3s},
             Case{"connection check of quorvel-cli", cli.check, 3s},
             Case{"a watched file's settle time", FolderWatchTimings{}.settleTime, 5s},
             Case{"a watched file's settle time in quorvel-cli", cli.watch.settleTime, 5s},
             Case{"re-listing a watched folder", FolderWatchTimings{}.rescanInterval, 5s},
             Case{"listing a watched folder in quorvel-cli", cli.watch.rescanInterval, 5s},
             Case{"wait between retries of quorvel-cli upload", Retries{}.wait, 10s},
             Case{"trying a watched file's machine again", cli.watch.retryInterval, 10s},
             Case{"how long a watched file waits for its machine", cli.watch.retryLimit, 1h},
             Case{"update feed", feedDeadlineByDefault(), 60s},
         }) {
        EXPECT_EQ(c.actual, c.expected) << c.wait;
    }
    // Compares the whole struct, so the upload rows above hold for quorvel-cli too.
    EXPECT_EQ(cli.upload, upload);
}

} // namespace
} // namespace quorvel
