/*
 * Turns the words of a G-code job, line by line, into totals, ranges, warnings and, where a sketch
 * is given, a drawing of the path. word() sorts known words into block_ without acting on them;
 * endLine() runs the gathered block through execute() and empties it. execute() updates the modal
 * state and hands a motion to move(), which goes on to straight() or arc() and changes position_
 * once they have used it as the start. Lengths and feeds are brought to the summary's units
 * through factor_. summary() completes a copy, so asking for it disturbs nothing.
 */
#include "gcode/GcodeInterpreter.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

namespace {

constexpr std::array<bool, 3> allAxes{true, true, true};
constexpr int largestTool = std::numeric_limits<int>::max();

double unitsFactor(GcodeUnits from, GcodeUnits to)
{
    if (from == to) {
        return 1;
    }
    return from == GcodeUnits::inches ? millimetresPerInch : 1 / millimetresPerInch;
}

// Gives a reference, so that execute() can write one coordinate by its index. An index other than
// 0 or 1 means z.
double& axis(Point3& point, int index)
{
    return index == 0 ? point.x : index == 1 ? point.y : point.z;
}

// The mask for Ranges::include() that lets the plane's two axes through and holds back its normal.
std::array<bool, 3> planeAxes(GcodePlane plane)
{
    switch (plane) {
    case GcodePlane::xy:
        return {true, true, false};
    case GcodePlane::zx:
        return {true, false, true};
    case GcodePlane::yz:
        return {false, true, true};
    }
    return allAxes;
}

} // namespace

// Widens the range of the axes marked in the mask and leaves the others alone, so a coordinate the
// file has not stated cannot stretch the range to 0.
void GcodeInterpreter::Ranges::include(const Point3& point, const std::array<bool, 3>& axes)
{
    const std::array<double, 3> values{point.x, point.y, point.z};
    for (std::size_t index = 0; index < 3; ++index) {
        if (!axes[index]) {
            continue;
        }
        // The first value sets both ends. Going straight to min and max would compare it with the
        // initial 0 and turn a lone X10 into 0..10.
        if (!set[index]) {
            set[index] = true;
            low[index] = values[index];
            high[index] = values[index];
        } else {
            low[index] = std::min(low[index], values[index]);
            high[index] = std::max(high[index], values[index]);
        }
    }
}

void GcodeInterpreter::Ranges::scale(double factor)
{
    for (std::size_t index = 0; index < 3; ++index) {
        low[index] *= factor;
        high[index] *= factor;
    }
}

Extents GcodeInterpreter::Ranges::extents() const
{
    Extents extents;
    if (!anySet()) {
        return extents;
    }
    // An axis the file never stated stayed where the tool started.
    extents.empty = false;
    extents.low = {low[0], low[1], low[2]};
    extents.high = {high[0], high[1], high[2]};
    return extents;
}

// A letter repeated on a line overwrites its earlier value, because nothing acts before endLine().
// After the program's end words are dropped, unknown ones included.
void GcodeInterpreter::word(const GcodeWord& word)
{
    if (ended_) {
        return;
    }
    if (!word.hasNumber) {
        unknown(word);
        return;
    }
    switch (word.letter) {
    case 'G':
        gWord(word);
        return;
    case 'M':
        mWord(word);
        return;
    case 'X':
    case 'Y':
    case 'Z': {
        // The letters X, Y, Z and the bits givenX, givenY, givenZ run in the same order: Z gives
        // index 2, and givenX << 2 is givenZ. Reordering the Given bits would break this and the
        // loops in execute(); I, J and K work the same way.
        const int index = word.letter - 'X';
        block_.given |= static_cast<std::uint16_t>(givenX << index);
        block_.axes[index] = word.value;
        return;
    }
    case 'I':
    case 'J':
    case 'K': {
        const int index = word.letter - 'I';
        block_.given |= static_cast<std::uint16_t>(givenI << index);
        block_.offsets[index] = word.value;
        return;
    }
    case 'R':
        block_.given |= givenR;
        block_.radius = word.value;
        return;
    case 'F':
        block_.given |= givenF;
        block_.feed = word.value;
        return;
    case 'S':
        block_.given |= givenS;
        block_.spindle = word.value;
        return;
    case 'T':
        // The bound keeps the cast to int below from changing the number. Negative and fractional
        // tool numbers are not whole, so they are listed as unknown too.
        if (!word.whole || word.code > largestTool) {
            unknown(word);
            return;
        }
        block_.given |= givenT;
        block_.tool = static_cast<int>(word.code);
        return;
    // These letters are accepted and ignored, so line numbers and the like do not fill the list of
    // unknown words.
    case 'N':
    case 'O':
    case 'P':
    case 'H':
    case 'D':
        return;
    default:
        unknown(word);
        return;
    }
}

void GcodeInterpreter::gWord(const GcodeWord& word)
{
    if (!word.whole) {
        unknown(word);
        return;
    }
    switch (word.code) {
    case 0:
    case 1:
    case 2:
    case 3:
        block_.motionGiven = true;
        // Relies on rapid, line, clockwise and counterClockwise standing in the order of G0 to G3:
        // G2 gives 1 + 2 = 3, which is clockwise.
        block_.motion = static_cast<Motion>(static_cast<int>(Motion::rapid) + word.code);
        return;
    case 4:
        // Any special value keeps execute() from treating the line's axis words as a move, so the
        // X in "G4 X2" does not shift the position.
        block_.special = Special::dwell;
        return;
    case 17:
    case 18:
    case 19:
        block_.planeGiven = true;
        block_.plane = word.code == 17 ? GcodePlane::xy : word.code == 18 ? GcodePlane::zx : GcodePlane::yz;
        return;
    case 20:
    case 21:
        block_.unitsGiven = true;
        block_.units = word.code == 20 ? GcodeUnits::inches : GcodeUnits::millimetres;
        return;
    case 28:
        block_.special = Special::home;
        return;
    case 53:
        block_.special = Special::machineCoordinates;
        return;
    case 80:
        block_.motionGiven = true;
        block_.motion = Motion::none;
        return;
    case 90:
    case 91:
        block_.distanceGiven = true;
        block_.relative = word.code == 91;
        return;
    // Known codes that change nothing the summary follows; they are named here so that they are
    // not reported as unknown.
    case 40:
    case 41:
    case 42:
    case 43:
    case 49:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
    case 61:
    case 64:
    case 94:
        return;
    case 33:
    case 73:
    case 74:
    case 76:
    case 81:
    case 82:
    case 83:
    case 84:
    case 85:
    case 86:
    case 87:
    case 88:
    case 89:
        // The cycle is reported as unknown yet still becomes the modal motion, so that later lines
        // with bare X and Y words are not taken for the G0 or G1 in effect before it.
        block_.motionGiven = true;
        block_.motion = Motion::cycle;
        unknown(word);
        return;
    default:
        unknown(word);
        return;
    }
}

void GcodeInterpreter::mWord(const GcodeWord& word)
{
    if (!word.whole) {
        unknown(word);
        return;
    }
    switch (word.code) {
    case 2:
    case 30:
        block_.end = true;
        return;
    case 6:
        block_.toolChange = true;
        return;
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9:
        return;
    default:
        unknown(word);
        return;
    }
}

// Counts each occurrence but lists a text once, up to the limit: G187 found three times adds 3 to
// the count and one entry. The text is copied into a QString because the lexer reuses the bytes
// behind word.text.
void GcodeInterpreter::unknown(const GcodeWord& word)
{
    GcodeWarnings& warnings = summary_.warnings;
    ++warnings.unknownWordCount;
    if (warnings.firstUnknownWords.size() >= GcodeWarnings::unknownWordsListed) {
        return;
    }
    const QString text = QString::fromLatin1(word.text);
    if (!warnings.firstUnknownWords.contains(text)) {
        warnings.firstUnknownWords.append(text);
    }
}

void GcodeInterpreter::comment(QByteArrayView text)
{
    if (!wantsComments()) {
        return;
    }
    // Trimming comes before the length limit, so leading blanks do not use up the kept length, and
    // a blank comment takes no place in the list.
    QString kept = QString::fromUtf8(text).trimmed();
    if (kept.isEmpty()) {
        return;
    }
    if (kept.size() > JobSummary::commentLengthKept) {
        kept.truncate(JobSummary::commentLengthKept);
    }
    summary_.firstComments.append(kept);
}

// Lines after the program's end still count towards lineCount. The block is emptied in either
// case, so no word leaks into the next line.
void GcodeInterpreter::endLine()
{
    ++summary_.lineCount;
    if (!ended_) {
        execute();
    }
    block_ = Block{};
}

void GcodeInterpreter::execute()
{
    const Block& block = block_;
    // Units come first because the feed, axes and offsets of the same line are multiplied by
    // factor_. In a millimetre file "F10 G20" must give 254 mm per minute, whichever word stands
    // first.
    if (block.unitsGiven) {
        setUnits(block.units);
    }
    if (block.given & givenF) {
        feed_ = block.feed * factor_;
        summary_.largestFeed = std::max(summary_.largestFeed, feed_);
    }
    if (block.given & givenS) {
        summary_.largestSpindleSpeed = std::max(summary_.largestSpindleSpeed, block.spindle);
    }
    if (block.given & givenT) {
        toolPending_ = true;
        pendingTool_ = block.tool;
        // Only a repeat of the word just before is skipped: T1 T1 T2 T1 on separate lines is kept
        // as 1, 2, 1.
        if ((toolWords_.isEmpty() || toolWords_.back() != block.tool) && toolWords_.size() < toolsKept) {
            toolWords_.append(block.tool);
        }
    }
    if (block.toolChange) {
        toolChangeSeen_ = true;
        // T is handled first, so "M6 T2" on one line loads tool 2. The pending tool stays set, and
        // a further M6 without a new T finds it already in.
        if (toolPending_) {
            changeTool(pendingTool_);
        }
    }
    if (block.planeGiven) {
        plane_ = block.plane;
    }
    if (block.distanceGiven) {
        relative_ = block.relative;
    }
    if (block.motionGiven) {
        motion_ = block.motion;
    }

    const std::uint16_t axisWords = block.given & (givenX | givenY | givenZ);
    // The modal motion has been updated by now, so "G53 G0 Z0" leaves G0 in effect for the next
    // line while Z becomes unknown. position_ keeps its old numbers; known_ is what keeps them out
    // of the ranges.
    if (block.special == Special::home || block.special == Special::machineCoordinates) {
        for (int index = 0; index < 3; ++index) {
            if (block.special == Special::home || (axisWords & (givenX << index))) {
                known_[index] = false;
            }
        }
    } else if (block.special == Special::none) {
        // A full circle may state just its centre, as in "G2 I5", with the end equal to the start.
        // Without this test such a line would be passed over for want of axis words.
        const bool arcWords = (motion_ == Motion::clockwise || motion_ == Motion::counterClockwise)
            && (block.given & (givenI | givenJ | givenK | givenR));
        if (axisWords || arcWords) {
            Point3 to = position_;
            std::array<bool, 3> knownAfter = known_;
            for (int index = 0; index < 3; ++index) {
                if (!(axisWords & (givenX << index))) {
                    continue;
                }
                // A canned cycle's Z is the hole's bottom, not where the tool stays.
                if (motion_ == Motion::cycle && index == 2) {
                    continue;
                }
                const double value = block.axes[index] * factor_;
                // From X10, "X-2.5" leads to 7.5 in relative mode and to -2.5 in absolute mode. An
                // axis without a word keeps its place.
                axis(to, index) = relative_ ? axis(to, index) + value : value;
                knownAfter[index] = true;
            }
            move(motion_, to, knownAfter);
        }
    }
    // The end takes effect last, so a move on the same line as M30 is still followed.
    if (block.end) {
        ended_ = true;
    }
}

// The first units word fixes the summary's units for the whole job. Later ones change just
// factor_, so a G20 section in a millimetre job is converted with 25.4 and flagged as mixed.
void GcodeInterpreter::setUnits(GcodeUnits units)
{
    if (!unitsSeen_) {
        unitsSeen_ = true;
        if (units == GcodeUnits::inches) {
            // What was read before the first units word was read as millimetres.
            const double factor = 1 / millimetresPerInch;
            position_ = {position_.x * factor, position_.y * factor, position_.z * factor};
            cutting_.scale(factor);
            rapid_.scale(factor);
            // cuttingMinutes needs no scaling: length and feed shrink by the same factor, so their
            // quotient stays as it was.
            summary_.rapidLength *= factor;
            summary_.largestFeed *= factor;
            feed_ *= factor;
            if (sketch_ != nullptr) {
                sketch_->scale(factor);
            }
        }
        summary_.units = units;
    } else if (units != summary_.units) {
        summary_.warnings.mixedUnits = true;
    }
    factor_ = unitsFactor(units, summary_.units);
}

void GcodeInterpreter::move(Motion motion, const Point3& to, const std::array<bool, 3>& knownAfter)
{
    switch (motion) {
    // The position follows the words, but without a counted block, a length or a range.
    case Motion::none:
    case Motion::cycle:
        position_ = to;
        known_ = knownAfter;
        return;
    case Motion::rapid:
    case Motion::line:
    case Motion::clockwise:
    case Motion::counterClockwise:
        break;
    }
    ++summary_.motionBlockCount;
    if (!unitsSeen_) {
        summary_.warnings.movesBeforeUnits = true;
    }
    if (motion == Motion::rapid) {
        straight(MoveKind::rapid, to, knownAfter);
    } else if (motion == Motion::line) {
        straight(MoveKind::cutting, to, knownAfter);
    } else {
        arc(motion == Motion::clockwise, to, knownAfter);
    }
    position_ = to;
    known_ = knownAfter;
}

void GcodeInterpreter::straight(MoveKind kind, const Point3& to, const std::array<bool, 3>& knownAfter)
{
    // The start belongs to the range as well, limited to the axes known there: a first "G0 X10 Y5"
    // gives X the range 10..10, not 0..10.
    Ranges& ranges = kind == MoveKind::rapid ? rapid_ : cutting_;
    ranges.include(position_, known_);
    ranges.include(to, knownAfter);
    const double dx = to.x - position_.x;
    const double dy = to.y - position_.y;
    const double dz = to.z - position_.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (kind == MoveKind::rapid) {
        summary_.rapidLength += length;
    } else {
        cut(length);
    }
    if (sketch_ != nullptr) {
        sketch_->add(kind, position_, to);
    }
}

void GcodeInterpreter::arc(bool clockwise, const Point3& to, const std::array<bool, 3>& knownAfter)
{
    const Block& block = block_;
    std::optional<GcodeArc> worked;
    // The offsets count from the arc's start even in absolute mode, and R wins when both forms are
    // given.
    if (block.given & givenR) {
        worked = GcodeArc::byRadius(plane_, position_, to, block.radius * factor_, clockwise);
    } else if (block.given & (givenI | givenJ | givenK)) {
        const Point3 offset{block.offsets[0] * factor_, block.offsets[1] * factor_, block.offsets[2] * factor_};
        worked = GcodeArc::byCentre(plane_, position_, to, offset, clockwise);
    }
    // An arc that cannot be worked out is warned about and then followed as a straight cut to its
    // end, so ranges, time and position carry on.
    if (!worked) {
        ++summary_.warnings.unresolvableArcCount;
        straight(MoveKind::cutting, to, knownAfter);
        return;
    }
    cutting_.include(position_, known_);
    cutting_.include(to, knownAfter);
    // The end points alone can miss the bulge: a clockwise half circle from (0, 0) to (10, 0)
    // about (5, 0) reaches Y5, while both ends have Y0. The normal axis is masked out because the
    // ends already bound its travel.
    Extents crossings;
    worked->crossings(crossings);
    if (!crossings.empty) {
        const std::array<bool, 3> inPlane = planeAxes(plane_);
        cutting_.include(crossings.low, inPlane);
        cutting_.include(crossings.high, inPlane);
    }
    cut(worked->length());
    if (sketch_ != nullptr) {
        // The pieces serve the drawing; the cutting time above uses the arc's true length. cut()
        // says how many entries it filled, and the rest must not be read.
        std::array<Point3, GcodeArc::mostPieces> ends;
        const int pieces = worked->cut(ends);
        Point3 from = position_;
        for (int piece = 0; piece < pieces; ++piece) {
            sketch_->add(MoveKind::cutting, from, ends[piece]);
            from = ends[piece];
        }
    }
}

// Feed is a distance per minute, so 100 mm at F200 adds half a minute. Without a positive feed the
// move is counted in a warning and adds no time, which also avoids dividing by zero.
void GcodeInterpreter::cut(double length)
{
    if (feed_ > 0) {
        summary_.cuttingMinutes += length / feed_;
    } else {
        ++summary_.warnings.movesWithoutFeedCount;
    }
}

void GcodeInterpreter::changeTool(int tool)
{
    // toolIn_ is needed because currentTool_ starts at 0: without it a first change to T0 would
    // look like a repeat.
    if (toolIn_ && currentTool_ == tool) {
        return;
    }
    toolIn_ = true;
    currentTool_ = tool;
    if (summary_.tools.size() < toolsKept) {
        summary_.tools.append(tool);
    }
}

JobSummary GcodeInterpreter::summary() const
{
    JobSummary summary = summary_;
    summary.cutting = cutting_.extents();
    summary.rapid = rapid_.extents();
    const bool cuttingZ = cutting_.set[2];
    const bool rapidZ = rapid_.set[2];
    // An axis that was not set still holds 0 in low, so a Z range may be used only if its flag is
    // set. With neither set, lowestZ keeps its default.
    if (cuttingZ || rapidZ) {
        summary.lowestZ = cuttingZ && rapidZ ? std::min(cutting_.low[2], rapid_.low[2])
            : cuttingZ                       ? cutting_.low[2]
                                             : rapid_.low[2];
    }
    // A single M6 anywhere makes the list of actual changes count; otherwise the T words stand in
    // for it.
    if (!toolChangeSeen_) {
        summary.tools = toolWords_;
    }
    summary.warnings.noUnitsWord = !unitsSeen_;
    return summary;
}

} // namespace quorvel
