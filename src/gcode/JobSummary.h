#pragma once

#include "gcode/Extents.h"
#include "gcode/GcodeUnits.h"
#include "gcode/GcodeWarnings.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace quorvel {

// What a G-code job file holds, as a person checks it before sending it: every length is in the
// summary's units (the file's first units word, millimetres without one), feeds per minute.
struct JobSummary {
    // The default rapid rate of the time estimate, in mm/min.
    static constexpr double defaultRapidMillimetresPerMinute = 5000;
    // How many comments firstComments keeps, and how many characters of each.
    static constexpr qsizetype commentsKept = 5;
    static constexpr qsizetype commentLengthKept = 200;

    GcodeUnits units = GcodeUnits::millimetres;
    // G1, G2 and G3 moves, arcs by their true extremes; G0 moves.
    Extents cutting;
    Extents rapid;
    // The lowest Z that any move reaches.
    std::optional<double> lowestZ;
    // Tool numbers in the order the file changes to them (T with M6); a change to the tool already
    // in is not listed again. A file without any M6 lists its T words so (machines that change on T
    // alone).
    QList<int> tools;
    double largestSpindleSpeed = 0;
    double largestFeed = 0;
    qint64 lineCount = 0;
    // Blocks that move the tool (G0 to G3, given or modal, with at least one axis word, or a G2/G3
    // with only its centre or radius: a full circle).
    qint64 motionBlockCount = 0;
    // Minutes of cutting moves at their feeds, and the length of the rapid moves.
    double cuttingMinutes = 0;
    double rapidLength = 0;
    // The text of the first comments, in order: CAM programs and post-processors name themselves
    // there.
    QStringList firstComments;
    GcodeWarnings warnings;

    // Cutting time plus the rapid moves at the given rate (mm/min, converted to the file's units).
    [[nodiscard]] double estimatedSeconds(double rapidMillimetresPerMinute = defaultRapidMillimetresPerMinute) const;

    bool operator==(const JobSummary&) const = default;
};

} // namespace quorvel
