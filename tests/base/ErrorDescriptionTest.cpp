/*
 * Checks how exceptions become text for the user, how a cancellation is told from a failure, and
 * that the capturing logger keeps its lines in order.
 */
#include "base/Logger.h"
#include "base/QuorvelError.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

namespace quorvel {
namespace {

struct Case {
    std::exception_ptr error;
    QString text;
};

TEST(ErrorDescription, UsesEachErrorsOwnWording)
{
    // The wording for the system error is taken from the standard library, since it differs
    // between platforms. The number 42 stands for a thrown value that is no std::exception. A null
    // pointer has to be caught before rethrowing, which would be undefined for it.
    const Case cases[] = {
        {std::make_exception_ptr(CancellationError{}), QStringLiteral("The operation was cancelled.")},
        {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::connection_refused))),
            QString::fromStdString(std::make_error_code(std::errc::connection_refused).message())},
        {std::make_exception_ptr(std::runtime_error("disk on fire")), QStringLiteral("disk on fire")},
        {std::make_exception_ptr(42), QStringLiteral("Unknown error")},
        {nullptr, QStringLiteral("Unknown error")},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(describeError(error), text);
    }
}

TEST(ErrorDescription, TellsCancellationFromOtherErrors)
{
    EXPECT_TRUE(isCancellation(std::make_exception_ptr(CancellationError{})));
    EXPECT_FALSE(isCancellation(std::make_exception_ptr(std::runtime_error("x"))));
    // No error at all does not count as a cancellation.
    EXPECT_FALSE(isCancellation(nullptr));
}

TEST(CapturingLogger, KeepsLinesInOrder)
{
    CapturingLogger logger;
    logger.log(LogLevel::info, QStringLiteral("upload"), QStringLiteral("one"));
    logger.log(LogLevel::error, QStringLiteral("upload"), QStringLiteral("two"));
    const auto entries = logger.entries();
    // Stops the test here if a line is lost, before the index below reads past the end.
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[1], (LogEntry{LogLevel::error, QStringLiteral("upload"), QStringLiteral("two")}));
}

} // namespace
} // namespace quorvel
