/*
 * Puts a verdict around a one-way stream: each piece is searched for a NUL byte, then goes through
 * the lexer to the interpreter. A reason once set in notGcode_ stays and stops all further
 * reading, so pieces must come in file order, with one finish at the end.
 */
#include "gcode/GcodeReader.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

GcodeReader::GcodeReader(ToolpathSketch* sketch) : interpreter_(sketch), lexer_(interpreter_) { }

bool GcodeReader::feed(QByteArrayView bytes)
{
    if (notGcode_) {
        return false;
    }
    // Taken before the lexer moves on: with 65000 bytes fed, only the next 536 are searched.
    const qint64 offset = lexer_.offset();
    if (offset < sniffLength) {
        const qsizetype sniffed = std::min<qint64>(bytes.size(), sniffLength - offset);
        if (sniffed > 0 && std::memchr(bytes.data(), 0, static_cast<std::size_t>(sniffed)) != nullptr) {
            notGcode_ = NotGcodeReason::nulByte;
            return false;
        }
    }
    lexer_.feed(bytes);
    // A word cut by the limit puts the verdict off until its number ends.
    if (lexer_.offset() >= sniffLength && !lexer_.machineWordBefore(sniffLength)
        && !lexer_.machineWordPendingBefore(sniffLength)) {
        notGcode_ = NotGcodeReason::noMachineWord;
    }
    return !notGcode_;
}

std::optional<JobSummary> GcodeReader::finish()
{
    if (notGcode_) {
        return std::nullopt;
    }
    lexer_.finish();
    // Files shorter than sniffLength are judged here.
    if (!lexer_.machineWordBefore(sniffLength)) {
        notGcode_ = NotGcodeReason::noMachineWord;
        return std::nullopt;
    }
    return interpreter_.summary();
}

void GcodeReader::finishInto(JobInspection& inspection)
{
    inspection.summary = finish();
    if (!inspection.summary) {
        inspection.notGcodeReason = notGcode_.value_or(NotGcodeReason::noMachineWord);
        inspection.sketch = {};
    }
}

JobInspection GcodeReader::read(QByteArrayView bytes)
{
    JobInspection inspection;
    GcodeReader reader(&inspection.sketch);
    reader.feed(bytes);
    reader.finishInto(inspection);
    return inspection;
}

} // namespace quorvel
