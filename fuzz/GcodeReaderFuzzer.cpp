// Feeds the input to the G-code reader in pieces cut where the input itself says, and checks that
// the summary and the sketch are the ones of the input read in one piece, and that nothing in the
// summary runs away: no NaN, no list longer than it keeps.
#include "FuzzCheck.h"

#include "gcode/GcodeReader.h"

#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>

using quorvel::GcodeReader;
using quorvel::JobInspection;
using quorvel::JobSummary;
using quorvel::ToolpathSketch;

namespace {

bool isNumber(double value)
{
    return !std::isnan(value);
}

void checkBounded(const JobSummary& summary)
{
    QUORVEL_FUZZ_CHECK(isNumber(summary.cuttingMinutes) && summary.cuttingMinutes >= 0);
    QUORVEL_FUZZ_CHECK(isNumber(summary.rapidLength) && summary.rapidLength >= 0);
    QUORVEL_FUZZ_CHECK(isNumber(summary.largestFeed) && isNumber(summary.largestSpindleSpeed));
    for (const auto* extents : {&summary.cutting, &summary.rapid}) {
        QUORVEL_FUZZ_CHECK(isNumber(extents->low.x) && isNumber(extents->low.y) && isNumber(extents->low.z));
        QUORVEL_FUZZ_CHECK(isNumber(extents->high.x) && isNumber(extents->high.y) && isNumber(extents->high.z));
    }
    QUORVEL_FUZZ_CHECK(summary.firstComments.size() <= JobSummary::commentsKept);
    for (const QString& comment : summary.firstComments) {
        QUORVEL_FUZZ_CHECK(!comment.isEmpty() && comment.size() <= JobSummary::commentLengthKept);
    }
    QUORVEL_FUZZ_CHECK(summary.warnings.firstUnknownWords.size() <= quorvel::GcodeWarnings::unknownWordsListed);
    QUORVEL_FUZZ_CHECK(summary.warnings.firstUnknownWords.size() <= summary.warnings.unknownWordCount);
}

} // namespace

// Short inputs never reach the end of the sniffed part or the line limit: a first byte from 0xF0 up
// puts some 64 KiB of one filler byte before the rest.
QByteArray padded(QByteArrayView input)
{
    const auto control = static_cast<std::uint8_t>(input.front());
    const char filler = " \n(;x"[control % 5];
    return QByteArray(GcodeReader::sniffLength - 8 + control % 16, filler).append(input.sliced(1));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray storage
        = !input.isEmpty() && static_cast<std::uint8_t>(input.front()) >= 0xF0 ? padded(input) : QByteArray();
    const QByteArrayView bytes = storage.isEmpty() ? input : QByteArrayView(storage);
    const JobInspection whole = GcodeReader::read(bytes);
    if (whole.summary) {
        checkBounded(*whole.summary);
    }

    // The pieces' sizes come from the input's own bytes, read from its end backwards: small and
    // irregular, so that cuts fall inside words, numbers, comments and line ends.
    ToolpathSketch sketch;
    GcodeReader reader(&sketch);
    bool going = true;
    qsizetype control = bytes.size();
    for (qsizetype at = 0; at < bytes.size();) {
        control = control > 0 ? control - 1 : bytes.size() - 1;
        const qsizetype piece
            = std::min<qsizetype>(1 + static_cast<std::uint8_t>(bytes[control]) % 17, bytes.size() - at);
        const bool more = reader.feed(bytes.sliced(at, piece));
        // Once the bytes are found not to be G-code they stay so.
        QUORVEL_FUZZ_CHECK(going || !more);
        going = more;
        at += piece;
    }
    const auto summary = reader.finish();
    QUORVEL_FUZZ_CHECK(summary == whole.summary);
    if (summary) {
        QUORVEL_FUZZ_CHECK(sketch == whole.sketch);
    }
    return 0;
}
