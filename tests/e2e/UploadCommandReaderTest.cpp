#include "UploadCommandReader.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace quorvel::sim {
namespace {

// The simulator writes what it receives into its folder, so a name must never lead out of it.
TEST(UploadCommandReaderTest, RestoresStandInsAndRefusesNamesThatLeaveTheFolder)
{
    EXPECT_EQ(fileNameFromUploadCommand("upload /sd/gcodes/my\x01part\x02\x03\x04\x05.nc\n"),
        QStringLiteral("my part?*!~.nc"));
    EXPECT_EQ(fileNameFromUploadCommand("upload /sd/gcodes/..nc\n"), QStringLiteral("..nc"));
    for (const QByteArray& refused :
        {QByteArray("upload /sd/gcodes/../x.nc\n"), QByteArray("upload /sd/gcodes/a\\b.nc\n"),
            QByteArray("upload /sd/gcodes/.\n"), QByteArray("upload /sd/gcodes/..\n"),
            QByteArray("upload /sd/gcodes/\n"), QByteArray("upload /sd/gcodes/x.nc"),
            QByteArray("upload /sd/other/x.nc\n"), QByteArray("upload /sd/gcodes/\xff.nc\n")}) {
        EXPECT_EQ(fileNameFromUploadCommand(refused), std::nullopt) << refused.toStdString();
    }
}

} // namespace
} // namespace quorvel::sim
