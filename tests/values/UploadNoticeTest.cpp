#include "values/UploadNotice.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

UploadOutcome arrived(QStringList files, qsizetype count)
{
    return UploadOutcome{UploadOutcome::End::arrived, QStringLiteral("Mill 1"), std::move(files), {}, {}, count};
}

UploadOutcome failedThird()
{
    return UploadOutcome{UploadOutcome::End::failed, QStringLiteral("Mill 1"),
        {QStringLiteral("a.nc"), QStringLiteral("b.nc")}, QStringLiteral("c.nc"),
        QStringLiteral("The machine stopped answering."), 5};
}

TEST(UploadNotice, OnlyAnEndThatArrivedOrFailedWhileTheWindowIsInactiveAndNoticesAreOn)
{
    const UploadOutcome one = arrived({QStringLiteral("part.nc")}, 1);
    EXPECT_TRUE(uploadNotice(one, false, true));
    EXPECT_FALSE(uploadNotice(one, true, true));
    EXPECT_FALSE(uploadNotice(one, false, false));
    EXPECT_TRUE(uploadNotice(failedThird(), false, true));
    UploadOutcome cancelled = one;
    cancelled.end = UploadOutcome::End::cancelled;
    EXPECT_FALSE(uploadNotice(cancelled, false, true));
}

TEST(UploadNotice, TextsNameTheFileTheMachineAndForABatchWhatArrived)
{
    EXPECT_EQ(uploadNotice(arrived({QStringLiteral("part.nc")}, 1), false, true),
        (UploadNotice{QStringLiteral("Upload finished"), QStringLiteral("“part.nc” arrived on Mill 1.")}));
    EXPECT_EQ(
        uploadNotice(arrived({QStringLiteral("a.nc"), QStringLiteral("b.nc"), QStringLiteral("c.nc")}, 3), false, true),
        (UploadNotice{QStringLiteral("Uploads finished"), QStringLiteral("3 files arrived on Mill 1.")}));
    EXPECT_EQ(uploadNotice(failedThird(), false, true),
        (UploadNotice{QStringLiteral("Upload failed"),
            QStringLiteral("“c.nc” did not reach Mill 1: The machine stopped answering.\n2 of 5 files arrived.")}));
}

} // namespace
} // namespace quorvel
