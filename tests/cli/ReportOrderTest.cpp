#include "cli/ReportOrder.h"
#include "support/QtPrinters.h"
#include "values/UploadError.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace quorvel {
namespace {

JobFile job(const char* name)
{
    return JobFile{QUrl::fromLocalFile(QStringLiteral("/home/maker/cam-out/") + QString::fromUtf8(name)), 100, {}};
}

const QList<JobFile> files{job("first.nc"), job("second.nc"), job("third.nc")};

MachineReport fileEnd(qsizetype machine, qsizetype file)
{
    return MachineReport{machine, BatchFileEnd{file, files.at(file), nullptr, 100, {}}};
}

MachineReport batchEnd(qsizetype machine, qsizetype stoppedAt)
{
    return MachineReport{machine, BatchEnd{UploadOutcome{}, stoppedAt, nullptr}};
}

// Three machines that go at their own pace: what goes out after each report.
TEST(ReportOrder, WritesFileByFileInTheMachinesOrderWhateverOrderTheReportsCameIn)
{
    QStringList written;
    ReportOrder order(3, [&written](qsizetype machine, const BatchFileEnd& end) {
        written << QStringLiteral("%1:%2").arg(machine).arg(end.file.fileName());
    });
    const auto after = [&](MachineReport report) {
        written.clear();
        order.take(std::move(report));
        return written;
    };

    // The fastest machine is through two files before the others finish the first.
    EXPECT_EQ(after(fileEnd(2, 0)), QStringList());
    EXPECT_EQ(after(fileEnd(2, 1)), QStringList());
    EXPECT_EQ(after(fileEnd(0, 0)), QStringList());
    EXPECT_EQ(after(fileEnd(1, 0)), (QStringList{"0:first.nc", "1:first.nc", "2:first.nc"}));
    // Machine 1 ends there (cancelled before its second file): nothing of it is waited for.
    EXPECT_EQ(after(batchEnd(1, 1)), QStringList());
    EXPECT_EQ(after(fileEnd(0, 1)), (QStringList{"0:second.nc", "2:second.nc"}));
    EXPECT_EQ(after(fileEnd(2, 2)), QStringList());
    EXPECT_FALSE(order.allEnded());
    EXPECT_EQ(after(batchEnd(0, 2)), QStringList{"2:third.nc"}) << "machine 0 ended before the third file";
    EXPECT_EQ(after(batchEnd(2, 3)), QStringList());
    EXPECT_TRUE(order.allEnded());
    EXPECT_EQ(order.end(1).stoppedAt, 1);
}

} // namespace
} // namespace quorvel
