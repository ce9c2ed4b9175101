// quorvel-cli's log lines as a terminal gets them: on stderr through Qt's own handler, the debug
// lines only with --verbose, and QT_LOGGING_RULES deciding over both.
#include "support/CliProcess.h"
#include "support/HeldPort.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// QT_LOGGING_RULES of the processes this test starts, for the life of the object.
class LoggingRules {
public:
    explicit LoggingRules(const QByteArray& rules) { qputenv("QT_LOGGING_RULES", rules); }
    ~LoggingRules() { qunsetenv("QT_LOGGING_RULES"); }
    LoggingRules(const LoggingRules&) = delete;
    LoggingRules& operator=(const LoggingRules&) = delete;
};

TEST(LoggingEndToEnd, TheDebugLinesOfACheckReachStderrWithVerboseUnlessTheRulesSayOtherwise)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES")) {
        GTEST_SKIP() << "the environment's rules decide here";
    }
    const RefusingTcpPort refusing;
    const QString address = QStringLiteral("127.0.0.1:%1").arg(refusing.port());
    const QString checking = QStringLiteral("quorvel.check: Checking \"%1\"\n").arg(address);

    const CliResult verbose = runCli({QStringLiteral("check"), address, QStringLiteral("--verbose")});
    EXPECT_NE(verbose.exitCode, 0);
    EXPECT_TRUE(verbose.standardError.startsWith(checking)) << verbose.standardError.toStdString();
    EXPECT_TRUE(
        verbose.standardError.contains(QStringLiteral("quorvel.check: \"%1\" refused the connection").arg(address)))
        << verbose.standardError.toStdString();

    const CliResult plain = runCli({QStringLiteral("check"), address});
    EXPECT_FALSE(plain.standardError.contains(QStringLiteral("quorvel."))) << plain.standardError.toStdString();

    const LoggingRules rules("quorvel.check.debug=false");
    const CliResult ruled = runCli({QStringLiteral("check"), address, QStringLiteral("--verbose")});
    EXPECT_FALSE(ruled.standardError.contains(QStringLiteral("quorvel."))) << ruled.standardError.toStdString();
    const LoggingRules onWithoutVerbose("quorvel.check.debug=true");
    EXPECT_TRUE(runCli({QStringLiteral("check"), address}).standardError.startsWith(checking));
}

} // namespace
} // namespace quorvel::testing
