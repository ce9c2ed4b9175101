/*
 * Reads G-code files one after another and reports each as a JSON line or as text for people, with
 * a picture of its toolpath on request. runInspect first has svgTargetsOf settle where every
 * picture goes, so a usage error ends the command before a file is read. inspect() then turns a
 * path into an Inspected, which carries the summary, the picture's place and the error, and
 * jsonLineOf or tellSummary puts it into words. A file that fails does not stop the ones after it,
 * but one error is enough for exitFailure.
 */
#include "cli/CliCommands.h"
#include "cli/CommandOutput.h"
#include "gcode/JobSummaryText.h"
#include "gcode/ToolpathSvg.h"
#include "transfer/JobFileInspector.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

namespace quorvel {

namespace {

// Lengths to a ten-thousandth, so that the JSON carries the file's numbers rather than the sums'
// rounding noise.
QJsonValue rounded(double value, double scale = 10'000)
{
    // 1.23456 becomes 12345.6, is rounded to 12346 and comes out as 1.2346; the estimated time
    // uses a scale of 1000, for milliseconds.
    return std::round(value * scale) / scale;
}

QJsonValue pointJson(const Point3& point)
{
    return QJsonArray{rounded(point.x), rounded(point.y), rounded(point.z)};
}

QJsonValue extentsJson(const Extents& extents)
{
    // A box that nothing went into has no corners to tell, so it is null rather than an object.
    if (extents.empty) {
        return QJsonValue();
    }
    return QJsonObject{
        {QStringLiteral("min"), pointJson(extents.low)}, {QStringLiteral("max"), pointJson(extents.high)}};
}

// The names of the warnings' kinds in JSON, in JobSummaryText::WarningKind's order.
const char* const warningKindNames[] = {
    "mixedUnits",
    "noUnitsWord",
    "movesBeforeUnits",
    "unknownWords",
    "unresolvableArcs",
    "movesWithoutFeed",
    "overlongLines",
};

// The names are reached by the kind's number, and this compares only their count with one
// enumerator. Their order is not checked, and a kind added behind overlongLines has to take its
// place in this line too.
static_assert(std::size(warningKindNames) == static_cast<std::size_t>(JobSummaryText::WarningKind::overlongLines) + 1,
    "every kind of warning has its name");

QJsonArray warningsJson(const GcodeWarnings& warnings)
{
    QJsonArray array;
    // The C locale keeps numbers in the texts the same whatever the user's settings.
    for (const JobSummaryText::Warning& warning : JobSummaryText::warningList(warnings, QLocale::c())) {
        array.append(QJsonObject{
            {QStringLiteral("kind"), QLatin1String(warningKindNames[static_cast<int>(warning.kind)])},
            {QStringLiteral("text"), warning.text},
        });
    }
    return array;
}

// Zero and below become null rather than a number: 0 gives null, 1200 gives 1200.
QJsonValue positiveOrNull(double value)
{
    return value > 0 ? rounded(value) : QJsonValue();
}

// What the JSON and the lines for people say of one file.
struct Inspected {
    QString file;
    // Set once the file was read as G-code, and kept when only the picture failed, so it can stand
    // beside an error.
    std::optional<JobSummary> summary;
    // Where its picture went, when it was drawn into a file.
    QString svg;
    // Why the file is not reported in full: not a job file, not read, not G-code, no picture.
    QString error;
};

QString jsonLineOf(const Inspected& inspected, double rapidMillimetresPerMinute)
{
    QJsonObject object{{QStringLiteral("file"), inspected.file}};
    // Without a summary the object holds just "file" and "error", so a reader of the JSON cannot
    // count on the other keys.
    if (const std::optional<JobSummary>& summary = inspected.summary) {
        QJsonArray tools;
        for (const int tool : summary->tools) {
            tools.append(tool);
        }
        // QJsonObject keeps its keys sorted, so the order of this list does not show in the
        // output.
        for (const auto& [key, value] : std::initializer_list<std::pair<QString, QJsonValue>>{
                 {QStringLiteral("units"),
                     summary->units == GcodeUnits::inches ? QStringLiteral("in") : QStringLiteral("mm")},
                 {QStringLiteral("cuttingExtents"), extentsJson(summary->cutting)},
                 {QStringLiteral("rapidExtents"), extentsJson(summary->rapid)},
                 {QStringLiteral("lowestZ"), summary->lowestZ ? rounded(*summary->lowestZ) : QJsonValue()},
                 {QStringLiteral("tools"), tools},
                 {QStringLiteral("largestSpindleSpeed"), positiveOrNull(summary->largestSpindleSpeed)},
                 {QStringLiteral("largestFeed"), positiveOrNull(summary->largestFeed)},
                 {QStringLiteral("lines"), summary->lineCount},
                 {QStringLiteral("motionBlocks"), summary->motionBlockCount},
                 {QStringLiteral("estimatedSeconds"),
                     rounded(summary->estimatedSeconds(rapidMillimetresPerMinute), 1000)},
                 {QStringLiteral("comments"), QJsonArray::fromStringList(summary->firstComments)},
                 {QStringLiteral("warnings"), warningsJson(summary->warnings)},
                 {QStringLiteral("svg"), inspected.svg.isEmpty() ? QJsonValue() : QJsonValue(inspected.svg)},
             }) {
            object.insert(key, value);
        }
    }
    object.insert(QStringLiteral("error"), inspected.error.isEmpty() ? QJsonValue() : QJsonValue(inspected.error));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The block for people: the file, then its facts, comments and warnings, indented under it.
void tellSummary(const QString& file, const JobSummary& summary, double rapidMillimetresPerMinute)
{
    const QLocale locale = QLocale::c();
    const QList<JobSummaryText::Fact> facts = JobSummaryText::facts(summary, rapidMillimetresPerMinute, locale);
    // The longest label and its colon set the column: with labels of 5 and 14 characters the width
    // is 15.
    qsizetype width = 0;
    for (const JobSummaryText::Fact& fact : facts) {
        width = std::max(width, fact.label.size() + 1);
    }
    tell(stdout, file);
    for (const JobSummaryText::Fact& fact : facts) {
        // A negative width pads on the right, so the labels line up on the left and the values
        // start in one column.
        tell(stdout, QStringLiteral("  %1 %2").arg(fact.label + QLatin1Char(':'), -int(width)).arg(fact.value));
    }
    const auto list = [](const QString& title, const QStringList& lines) {
        if (!lines.isEmpty()) {
            tell(stdout, QStringLiteral("  %1:").arg(title));
            for (const QString& line : lines) {
                tell(stdout, QStringLiteral("    ") + line);
            }
        }
    };
    list(JobSummaryText::commentsTitle(), summary.firstComments);
    list(JobSummaryText::warningsTitle(), JobSummaryText::warnings(summary.warnings, locale));
}

// Where each file's picture goes, or the usage error that keeps the command from starting.
std::variant<QStringList, QString> svgTargetsOf(const InspectArguments& arguments)
{
    QStringList targets;
    // An empty list means no pictures; otherwise the list holds one target per file, in the files'
    // order, and runInspect relies on that when it takes both by the same index.
    if (!arguments.svg) {
        return targets;
    }
    const QString& out = *arguments.svg;
    // A folder takes the pictures of any number of files, so that a pattern matching one file
    // draws it where it draws several.
    const bool folder = out != QLatin1String("-") && QFileInfo(out).isDir();
    if (arguments.files.size() == 1 && !folder) {
        return QStringList{out};
    }
    // "-" never counts as a folder, so several files cannot share standard output and are refused
    // here as well.
    if (!folder) {
        return QStringLiteral("--svg needs an existing folder for several FILEs, not \"%1\".").arg(out);
    }
    QSet<QString> taken;
    for (const QString& file : arguments.files) {
        // completeBaseName drops only the last suffix: "part.v2.nc" is drawn into "part.v2.svg".
        const QString target = QDir(out).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".svg"));
        // "left/part.nc" and "right/part.nc" both give "part.svg". This is refused before anything
        // is drawn, since the second picture would replace the first.
        if (taken.contains(target)) {
            return QStringLiteral("Two FILEs would both be drawn into \"%1\".").arg(target);
        }
        taken.insert(target);
        targets << target;
    }
    return targets;
}

// The whole picture or none: written beside the target, then renamed over it. Empty when it went.
QString writeSvg(const QString& target, const QByteArray& svg)
{
    if (target == QLatin1String("-")) {
        std::fwrite(svg.constData(), 1, static_cast<std::size_t>(svg.size()), stdout);
        std::fflush(stdout);
        return {};
    }
    QSaveFile file(target);
    // The steps stop at the first that fails, so commit, which replaces the target, is reached
    // only after every byte was taken. Otherwise QSaveFile drops its temporary file and an earlier
    // picture stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size() || !file.commit()) {
        return QStringLiteral("%1: %2").arg(target, file.errorString());
    }
    return {};
}

Inspected inspect(const QString& path, const QString& svgTarget)
{
    Inspected inspected{path, std::nullopt, {}, {}};
    std::variant<JobFile, QString> checked = checkedJobFile(path);
    if (const QString* refusal = std::get_if<QString>(&checked)) {
        inspected.error = *refusal;
        return inspected;
    }
    JobInspection inspection;
    try {
        inspection = JobFileInspector::inspect(std::get<JobFile>(checked).id());
    } catch (...) {
        inspected.error = describeError(std::current_exception());
        return inspected;
    }
    if (!inspection.summary) {
        inspected.error = QStringLiteral("not G-code: ") + JobSummaryText::notGcodeReason(inspection.notGcodeReason);
        return inspected;
    }
    inspected.summary = inspection.summary;
    if (!svgTarget.isEmpty()) {
        inspected.error = writeSvg(svgTarget, ToolpathSvg::write(inspection.sketch, *inspection.summary));
        // The field names a file that was written, so it stays empty after an error and for
        // standard output.
        if (inspected.error.isEmpty() && svgTarget != QLatin1String("-")) {
            inspected.svg = svgTarget;
        }
    }
    return inspected;
}

} // namespace

int runInspect(const InspectArguments& arguments)
{
    const std::variant<QStringList, QString> targets = svgTargetsOf(arguments);
    if (const QString* usage = std::get_if<QString>(&targets)) {
        return complainOfUsage(*usage);
    }
    const QStringList& svgTargets = std::get<QStringList>(targets);
    // With --svg -, standard output is the picture's alone.
    const bool tellSummaries = !arguments.json && arguments.svg != QStringLiteral("-");
    bool failed = false;
    bool first = true;
    for (qsizetype at = 0; at < arguments.files.size(); ++at) {
        const Inspected inspected
            = inspect(arguments.files.at(at), svgTargets.isEmpty() ? QString() : svgTargets.at(at));
        failed = failed || !inspected.error.isEmpty();
        if (arguments.json) {
            printLine(stdout, jsonLineOf(inspected, arguments.rapidMillimetresPerMinute));
            continue;
        }
        if (inspected.summary && tellSummaries) {
            // Only the first block goes without a blank line before it; files without a summary do
            // not count.
            if (!std::exchange(first, false)) {
                printLine(stdout, QString());
            }
            tellSummary(inspected.file, *inspected.summary, arguments.rapidMillimetresPerMinute);
        }
        // Not an else: a file whose picture failed has both its block and this line.
        if (!inspected.error.isEmpty()) {
            complain(inspected.file, inspected.error);
        }
    }
    return failed ? exitFailure : exitSuccess;
}

} // namespace quorvel
