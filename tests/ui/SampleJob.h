#pragma once

// A small job file as a CAM program writes it, read by the real reader: a pocket in two passes,
// a circle, a tool change, comments and one code the reader does not know.
#include "gcode/GcodeReader.h"
#include "support/FakeServices.h"

namespace quorvel::testing {

inline JobInspection sampleInspection()
{
    return GcodeReader::read("%\n"
                             "(Bracket, 3 mm end mill)\n"
                             "(Post: generic metric)\n"
                             "G21 G90 G17\n"
                             "M101\n"
                             "T1 M6\n"
                             "S12000 M3\n"
                             "G0 Z5\n"
                             "G0 X10 Y10\n"
                             "G1 Z-1 F300\n"
                             "G1 X50 F800\nG1 Y40\nG1 X10\nG1 Y10\n"
                             "G1 Z-2 F300\n"
                             "G1 X50 F800\nG1 Y40\nG1 X10\nG1 Y10\n"
                             "G0 Z5\n"
                             "G0 X30 Y25\n"
                             "G1 Z-3 F300\n"
                             "G2 X30 Y25 I8 J0 F600\n"
                             "G0 Z5\n"
                             "M5\n"
                             "M30\n"
                             "%\n");
}

// Ends every reading still running with the sample's inspection, as if each chosen file held it.
inline void deliverSampleReadings(const ServiceLog& log)
{
    const JobInspection inspection = sampleInspection();
    // A copy: a delivery may start other readings.
    const auto readings = log.inspections;
    for (const auto& reading : readings) {
        if (!reading->ended && !reading->cancelled) {
            reading->deliver(inspection);
        }
    }
}

} // namespace quorvel::testing
