/*
 * Writes small job files to a temporary folder and runs the inspector on them. Reading from disk
 * in pieces must give the same inspection as parsing the whole content in memory, while binary
 * content, a missing file and a requested stop each have their own outcome.
 */
#include "transfer/JobFileInspector.h"
#include "base/FileSystemError.h"
#include "base/QuorvelError.h"
#include "gcode/GcodeReader.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace quorvel;

namespace {

class JobFileInspectorTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The QFile closes as it goes out of scope, which flushes the bytes before the inspector
        // opens the path.
        return path;
    }

    QTemporaryDir folder_;
};

TEST_F(JobFileInspectorTest, ReadsTheFileAcrossItsPiecesAsInMemory)
{
    // Long enough for several pieces, so that lines and words fall across their borders.
    QByteArray bytes = "( Bench Router job )\nG21 G90\nT2 M6\n";
    // Coordinates of one to three digits vary the line length, so piece borders do not keep
    // hitting the same spot in a line.
    for (int line = 0; bytes.size() < 3 * JobFileInspector::pieceSize; ++line) {
        bytes += "G1 X" + QByteArray::number(line % 400) + ".25 Y" + QByteArray::number(line % 97) + " Z-1.5 F900\n";
    }
    const JobInspection inspection = JobFileInspector::inspect(write("part.nc", bytes));
    ASSERT_TRUE(inspection.isGcode());
    EXPECT_EQ(inspection, GcodeReader::read(bytes));
    EXPECT_EQ(inspection.summary->tools, QList<int>({2}));
}

TEST_F(JobFileInspectorTest, BinaryFileHasNoSummaryAndNoSketch)
{
    // A valid first line is not enough: the zero bytes after it make the file binary.
    const QByteArray junk = QByteArray("G1 X5\n") + QByteArray(100, '\0');
    const JobInspection inspection = JobFileInspector::inspect(write("image.bin", junk));
    EXPECT_FALSE(inspection.isGcode());
    EXPECT_TRUE(inspection.sketch.isEmpty());
}

TEST_F(JobFileInspectorTest, MissingFileIsAFileSystemError)
{
    EXPECT_THROW(static_cast<void>(JobFileInspector::inspect(folder_.filePath("absent.nc"))), FileSystemError);
}

TEST_F(JobFileInspectorTest, StopRequestedIsACancellation)
{
    std::stop_source stop;
    // Stopping before the call makes the outcome independent of how fast the file is read.
    stop.request_stop();
    EXPECT_THROW(
        static_cast<void>(JobFileInspector::inspect(write("part.nc", "G0 X1\n"), stop.get_token())), CancellationError);
}

} // namespace
