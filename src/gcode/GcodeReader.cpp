#include "gcode/GcodeReader.h"

namespace quorvel {

GcodeReader::GcodeReader(ToolpathSketch* sketch) : sketch_(sketch) { }

bool GcodeReader::feed(QByteArrayView bytes)
{
    static_cast<void>(bytes);
    return !notGcode_;
}

std::optional<JobSummary> GcodeReader::finish()
{
    if (notGcode_) {
        return std::nullopt;
    }
    return summary_;
}

JobInspection GcodeReader::read(QByteArrayView bytes)
{
    JobInspection inspection;
    GcodeReader reader(&inspection.sketch);
    reader.feed(bytes);
    inspection.summary = reader.finish();
    return inspection;
}

} // namespace quorvel
