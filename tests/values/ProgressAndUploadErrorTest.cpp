/*
 * Checks two values used while a file is sent: the progress of a transfer and the error that ends
 * an upload. The progress tests work from tables that pair phase and byte counts with the expected
 * fraction, and they pin the text of each listed phase in both directions. The error tests compare
 * the wording obtained directly with the wording obtained through an exception pointer, then
 * compare errors with one another.
 */
#include "support/QtPrinters.h"
#include "values/TransferProgress.h"
#include "values/UploadError.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel {
namespace {

using Phase = TransferProgress::Phase;

TEST(TransferProgress, FractionStaysWithinZeroAndOne)
{
    struct Case {
        TransferProgress progress;
        double fraction;
    };
    // Plain division gives 50 / 200 = 0.25. Results outside the range are clamped: 300 / 200 would
    // be 1.5 and becomes 1, and -5 / 200 becomes 0. With a total of zero or less there is nothing
    // to divide by, so the phase decides: 1 when completed, otherwise 0. The last row makes sure
    // that the largest counts do not overflow on the way.
    const Case cases[] = {
        {{Phase::uploading, 50, 200, 10.0}, 0.25},
        {{Phase::uploading, 300, 200, 10.0}, 1.0},
        {{Phase::uploading, -5, 200, 10.0}, 0.0},
        {{Phase::completed, 1, 1, 0.0}, 1.0},
        {{Phase::uploading, 1, 3, 0.0}, 1.0 / 3.0},
        // An empty file is whole only once completed.
        {{Phase::preparing, 0, 0, 0.0}, 0.0},
        {{Phase::uploading, 0, 0, 0.0}, 0.0},
        {{Phase::cancelled, 0, 0, 0.0}, 0.0},
        {{Phase::completed, 0, 0, 0.0}, 1.0},
        {{Phase::uploading, 10, -1, 0.0}, 0.0},
        {{Phase::completed, 10, -1, 0.0}, 1.0},
        {{Phase::uploading, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(), 0.0}, 1.0},
    };
    for (const Case& test : cases) {
        // Allows for rounding in the last binary digits, which 1 / 3 needs.
        EXPECT_DOUBLE_EQ(test.progress.fraction(), test.fraction)
            << phaseText(test.progress.phase).toStdString() << " " << test.progress.bytesSent << "/"
            << test.progress.totalBytes;
    }
}

TEST(TransferProgress, EqualityComparesEveryField)
{
    const TransferProgress base{Phase::uploading, 10, 20, 1.5};
    EXPECT_EQ(base, (TransferProgress{Phase::uploading, 10, 20, 1.5}));
    // Each value differs from the base in one field only, so leaving a field out of the comparison
    // fails one of them. The numbers 1.5 and 1.25 are exact in binary, so rounding plays no part.
    for (const TransferProgress& other :
        {TransferProgress{Phase::completed, 10, 20, 1.5}, TransferProgress{Phase::uploading, 11, 20, 1.5},
            TransferProgress{Phase::uploading, 10, 21, 1.5}, TransferProgress{Phase::uploading, 10, 20, 1.25}}) {
        EXPECT_NE(base, other);
    }
}

TEST(TransferPhase, ReadsOnlyTheExactTextValues)
{
    // The texts are spelled out here, so renaming one fails the test even if writing and reading
    // still agree with each other.
    for (const auto& [phase, text] : {std::pair{Phase::preparing, "preparing"},
             std::pair{Phase::uploading, "uploading"}, std::pair{Phase::verifying, "verifying"},
             std::pair{Phase::completed, "completed"}, std::pair{Phase::cancelled, "cancelled"}}) {
        EXPECT_EQ(phaseText(phase), QString::fromLatin1(text));
        EXPECT_EQ(phaseFromText(QString::fromLatin1(text)), phase);
    }
    // A trailing line feed, a leading blank or another letter case is enough to be refused.
    for (const char* text : {"Completed", "UPLOADING", " preparing", "cancelled\n", "", "failed"}) {
        EXPECT_FALSE(phaseFromText(QString::fromLatin1(text)).has_value()) << text;
    }
}

TEST(UploadError, Descriptions)
{
    // An empty message is not replaced or trimmed: the description then ends right after the colon
    // and its blank.
    const std::pair<UploadError, const char*> cases[] = {
        {UploadError::rejected(QStringLiteral("job.nc is empty.")),
            "The machine rejected the upload: job.nc is empty."},
        {UploadError::invalidResponse(QStringLiteral("The machine closed the connection.")),
            "The machine returned an invalid response: The machine closed the connection."},
        {UploadError::invalidResponse(QString()), "The machine returned an invalid response: "},
        {UploadError::rejected(QString()), "The machine rejected the upload: "},
        {UploadError::cancelled(), "The upload was cancelled."},
        {UploadError::timedOut(), "The machine did not respond before the upload timed out."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.errorDescription(), QString::fromLatin1(text));
        // Wraps the error in an exception pointer, and the text must come out unchanged by that
        // detour.
        EXPECT_EQ(describeError(std::make_exception_ptr(error)), QString::fromLatin1(text));
    }
}

TEST(UploadError, EqualByCaseAndMessage)
{
    const QString message = QStringLiteral("x");
    // The first two share a message but differ in case, and the first and third share a case but
    // differ in message, so both parts must take part in the comparison.
    const UploadError errors[] = {UploadError::rejected(message), UploadError::invalidResponse(message),
        UploadError::rejected(QStringLiteral("y")), UploadError::cancelled(), UploadError::timedOut()};
    for (size_t left = 0; left < std::size(errors); ++left) {
        for (size_t right = 0; right < std::size(errors); ++right) {
            // Compares each pair in both orders; only an entry compared with itself may be equal.
            EXPECT_EQ(errors[left] == errors[right], left == right) << left << " vs " << right;
        }
    }
    // Built from a separate string with the same content, so equality goes by value and not by
    // shared storage.
    EXPECT_EQ(UploadError::rejected(message), UploadError::rejected(QStringLiteral("x")));
}

} // namespace
} // namespace quorvel
