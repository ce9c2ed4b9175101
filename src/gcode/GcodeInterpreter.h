#pragma once

#include "gcode/GcodeArc.h"
#include "gcode/GcodeUnits.h"
#include "gcode/GcodeWord.h"
#include "gcode/JobSummary.h"
#include "gcode/Point3.h"
#include "gcode/ToolpathSketch.h"

#include <QByteArrayView>

#include <array>
#include <cstdint>

namespace quorvel {

// Follows a job file's blocks as a machine would, as far as the summary needs: the modal motion,
// plane, distance mode and units, the tool's position, feeds, spindle and tools. The words of a
// line gather into a block that acts at the line's end, in the machine's order within a block:
// units, feed, spindle, tool, tool change, plane, distance mode, then the move, then the end.
//
// Choices where files differ:
// - Before any motion word, axis words only set the position; nothing is drawn or counted.
// - G28 and G53 move through places the file does not know in its own coordinates: their axes are
//   taken as unknown until the file states them again, and nothing is drawn for them. G4's words
//   are the dwell's.
// - Canned cycles (G81 and the like) are listed as unknown; while one is in effect its blocks set
//   X and Y (Z and R are the cycle's) and draw nothing. G80 ends it.
// - Codes with a fraction (G91.1, G64.1) are unknown, unless the fraction is 0 ("G1.0" is G1).
// - A G2/G3 block with both R and I/J/K is taken by its R.
// - Until the first units word numbers read as millimetres; when that word is G20, what was read
//   so far is turned into inches, but the sketch keeps the earlier moves as they came.
// - Tool lists and words kept are bounded; a file with more tool changes than toolsKept lists the
//   first ones.
class GcodeInterpreter {
public:
    static constexpr qsizetype toolsKept = 256;

    explicit GcodeInterpreter(ToolpathSketch* sketch) : sketch_(sketch) { }

    void word(const GcodeWord& word);
    [[nodiscard]] bool wantsComments() const
    {
        return !ended_ && summary_.firstComments.size() < JobSummary::commentsKept;
    }
    void comment(QByteArrayView text);
    void endLine();
    void overlongLine() { ++summary_.warnings.overlongLineCount; }

    [[nodiscard]] JobSummary summary() const;

private:
    enum class Motion : std::uint8_t { none, rapid, line, clockwise, counterClockwise, cycle };
    enum class Special : std::uint8_t { none, dwell, home, machineCoordinates };
    enum Given : std::uint16_t {
        givenX = 1 << 0,
        givenY = 1 << 1,
        givenZ = 1 << 2,
        givenI = 1 << 3,
        givenJ = 1 << 4,
        givenK = 1 << 5,
        givenR = 1 << 6,
        givenF = 1 << 7,
        givenS = 1 << 8,
        givenT = 1 << 9,
    };
    struct Block {
        std::uint16_t given = 0;
        std::array<double, 3> axes{};
        std::array<double, 3> offsets{};
        double radius = 0;
        double feed = 0;
        double spindle = 0;
        int tool = 0;
        bool motionGiven = false;
        Motion motion = Motion::none;
        bool planeGiven = false;
        GcodePlane plane = GcodePlane::xy;
        bool distanceGiven = false;
        bool relative = false;
        bool unitsGiven = false;
        GcodeUnits units = GcodeUnits::millimetres;
        Special special = Special::none;
        bool toolChange = false;
        bool end = false;
    };
    // The range of each axis separately: the file may state some axes long before the others.
    struct Ranges {
        std::array<double, 3> low{};
        std::array<double, 3> high{};
        std::array<bool, 3> set{};

        void include(const Point3& point, const std::array<bool, 3>& axes);
        void scale(double factor);
        [[nodiscard]] Extents extents() const;
        [[nodiscard]] bool anySet() const { return set[0] || set[1] || set[2]; }
    };

    void gWord(const GcodeWord& word);
    void mWord(const GcodeWord& word);
    void unknown(const GcodeWord& word);
    void execute();
    void setUnits(GcodeUnits units);
    void move(Motion motion, const Point3& to, const std::array<bool, 3>& knownAfter);
    void arc(bool clockwise, const Point3& to, const std::array<bool, 3>& knownAfter);
    void straight(MoveKind kind, const Point3& to, const std::array<bool, 3>& knownAfter);
    void cut(double length);
    void changeTool(int tool);

    ToolpathSketch* sketch_ = nullptr;
    JobSummary summary_;
    Block block_;

    Motion motion_ = Motion::none;
    GcodePlane plane_ = GcodePlane::xy;
    bool relative_ = false;
    bool unitsSeen_ = false;
    // What a number in the current units is in the summary's.
    double factor_ = 1;
    Point3 position_;
    std::array<bool, 3> known_{};
    double feed_ = 0;
    bool toolPending_ = false;
    int pendingTool_ = 0;
    bool toolChangeSeen_ = false;
    bool toolIn_ = false;
    int currentTool_ = 0;
    // T words in order, for files that change tools on T alone.
    QList<int> toolWords_;
    Ranges cutting_;
    Ranges rapid_;
    bool ended_ = false;
};

} // namespace quorvel
