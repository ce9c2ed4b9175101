#pragma once

#include "gcode/GcodeInterpreter.h"
#include "gcode/GcodeLexer.h"
#include "gcode/JobInspection.h"
#include "gcode/JobSummary.h"
#include "gcode/ToolpathSketch.h"

#include <QByteArrayView>

#include <optional>

namespace quorvel {

// Reads a G-code job file as it streams past, in pieces of any size, in bounded memory: words,
// comments in ( ) and after ;, line numbers, % lines, the modal motion (G0 to G3, arcs by I/J/K
// or R in the G17, G18 or G19 plane), G90/G91, G20/G21, tool changes, spindle and feed words and
// the program's end. Any bytes are safe to feed.
// The bytes are not G-code when the first sniffLength bytes hold a NUL byte or no G or M word.
// How lines and words are cut: GcodeLexer; how blocks act, and the choices made where machines
// differ: GcodeInterpreter.
class GcodeReader {
public:
    static constexpr qsizetype sniffLength = qsizetype{64} * 1024;

    // The sketch, when given, receives every move (arcs cut into straight pieces) and must outlive
    // the reader.
    explicit GcodeReader(ToolpathSketch* sketch = nullptr);
    GcodeReader(const GcodeReader&) = delete;
    GcodeReader& operator=(const GcodeReader&) = delete;

    // False once the bytes are known not to be G-code; what follows is then ignored.
    bool feed(QByteArrayView bytes);
    // The summary of every byte fed, the last line included; none when they are not G-code.
    [[nodiscard]] std::optional<JobSummary> finish();
    // finish() into the inspection whose sketch this reader fills: its summary, or why there is
    // none and an empty sketch, since moves the bytes seemed to hold before they proved not to be
    // G-code mean nothing.
    void finishInto(JobInspection& inspection);

    // A whole file held in memory, summary and sketch (empty when the bytes are not G-code).
    [[nodiscard]] static JobInspection read(QByteArrayView bytes);

private:
    GcodeInterpreter interpreter_;
    GcodeLexer lexer_;
    std::optional<NotGcodeReason> notGcode_;
};

} // namespace quorvel
