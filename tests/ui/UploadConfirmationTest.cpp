// The confirmation sheet over a model with fake services, opened as the main window opens it.
#include "base/InertText.h"
#include "core/AppPersistence.h"
#include "gcode/JobSummaryText.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/BatchFileList.h"
#include "ui/ContentView.h"
#include "ui/SettingsView.h"
#include "ui/ToolpathPicture.h"
#include "ui/UploadConfirmationView.h"
#include "update/UpdateChecker.h"
#include "values/UploadRecord.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSpinBox>

#include <stdexcept>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// The fixture opens the sheet along the path the program takes: SetUp shows a ContentView, selects
// a machine and chooses a file, and open() then has the model prepare the upload. Tests change
// stored state between SetUp and open(), and read results from the fake services' log and the
// model.
class UploadConfirmationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<ContentView>(*harness.model);
        view->show();
        // The machine's name carries markup so that a label which rendered it would differ from
        // one showing the characters.
        harness.model->selectMachine(machine(QStringLiteral("<b>Mill</b>")));
        file = harness.workspace.jobFile(QStringLiteral("my part.nc"), 20'000);
        harness.model->chooseFile(file);
    }

    // The record has the selected machine's id and the chosen file's id and size, the values a
    // duplicate is expected to match. Call it after SetUp has selected the machine and before
    // open(), so that the sheet opens with the record already in place.
    void recordEarlierUpload(qint64 secondsAgo)
    {
        harness.model->persistence().setUploads(QList<UploadRecord>{{harness.model->selectedMachine()->id(), file.id(),
            file.size, QDateTime::currentDateTimeUtc().addSecs(-secondsAgo)}});
    }

    // The sheet must be there as soon as prepareUpload() returns; nothing is waited for. The
    // checks are EXPECT because ASSERT needs a function returning void, so a missing sheet is
    // recorded as a failure and null is still returned.
    UploadConfirmationView* open()
    {
        harness.model->prepareUpload();
        UploadConfirmationView* sheet = view->confirmationSheet();
        EXPECT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet && sheet->isVisible());
        return sheet;
    }

    // On its box: the check box takes clicks only there and on its text.
    static void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

    // As short as its content lets it be, never below the least height.
    static void expectFitted(UploadConfirmationView& sheet, int leastHeight)
    {
        EXPECT_EQ(sheet.width(), UploadConfirmationView::sheetWidth);
        // The labels may wrap, so the layout's height is asked for at the sheet's fixed width.
        // With a least height of 350, content needing 320 gives a sheet of 350 and content needing
        // 410 gives one of 410.
        EXPECT_EQ(sheet.height(), std::max(leastHeight, sheet.layout()->totalHeightForWidth(sheet.width())));
        EXPECT_EQ(sheet.minimumSize(), QSize(UploadConfirmationView::sheetWidth, leastHeight));
    }

    // Declared before the view, which refers to the harness's model: members are destroyed in
    // reverse order, so the view goes first.
    ModelHarness harness;
    std::unique_ptr<ContentView> view;
    JobFile file;
};

TEST_F(UploadConfirmationTest, WithoutADuplicateTheSheetIsShortAndReturnUploads)
{
    UploadConfirmationView* sheet = open();
    expectFitted(*sheet, 350);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(child<QWidget>(*sheet, QStringLiteral("duplicateWarning"))->isVisible());
    EXPECT_TRUE(child<QPushButton>(*sheet, QStringLiteral("sheetUploadButton"))->isEnabled());

    // The names and the remote path go through inertText and the labels must be plain text, so
    // "<b>Mill</b>" appears as characters and not as bold type.
    const std::pair<const char*, QString> values[] = {
        {"destinationValue", inertText(QStringLiteral("<b>Mill</b>"))},
        {"addressValue", QStringLiteral("192.168.1.20:2222")},
        {"fileNameValue", inertText(QStringLiteral("my part.nc"))},
        {"remotePathValue", inertText(QStringLiteral("/sd/gcodes/my part.nc"))},
    };
    for (const auto& [name, value] : values) {
        auto* label = child<QLabel>(*sheet, QString::fromLatin1(name));
        EXPECT_EQ(label->text(), value) << name;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
    }

    // The key goes to the sheet itself and not to the button, so this checks that Return triggers
    // Upload from the sheet.
    QTest::keyClick(sheet, Qt::Key_Return);
    // An ASSERT, as front() on an empty list is undefined.
    ASSERT_EQ(harness.services.log->uploads.size(), 1U);
    EXPECT_EQ(harness.services.log->uploads.front()->file, file);
    EXPECT_FALSE(harness.model->showConfirmation());
    // Either ending is accepted: a view that has dropped its sheet and returns null, or one that
    // keeps it hidden.
    EXPECT_EQ(view->confirmationSheet() && view->confirmationSheet()->isVisible(), false);
}

TEST_F(UploadConfirmationTest, ADuplicateMakesTheSheetTallAndUploadWaitsForTheTick)
{
    // 24 hours are 86,400 s, so this upload lies 400 s inside the limit and a slow run cannot push
    // it out.
    recordEarlierUpload(86'000);
    UploadConfirmationView* sheet = open();
    expectFitted(*sheet, 430);
    EXPECT_TRUE(child<QWidget>(*sheet, QStringLiteral("duplicateWarning"))->isVisible());
    EXPECT_EQ(child<QLabel>(*sheet, QStringLiteral("duplicateWarningText"))->text(),
        QStringLiteral("This exact file was uploaded to this machine in the last 24 hours."));
    auto* upload = child<QPushButton>(*sheet, QStringLiteral("sheetUploadButton"));
    auto* again = child<QCheckBox>(*sheet, QStringLiteral("uploadAgainToggle"));
    EXPECT_EQ(again->text(), QStringLiteral("Upload it again"));
    EXPECT_FALSE(upload->isEnabled());

    // With Upload disabled, Return must neither upload nor close the sheet.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_EQ(harness.services.log->uploads.size(), 0U);
    EXPECT_TRUE(sheet->isVisible());

    // On, off and on again: the button has to follow the box both ways, and the last tick leaves
    // it enabled for the click.
    tick(again);
    EXPECT_TRUE(upload->isEnabled());
    tick(again);
    EXPECT_FALSE(upload->isEnabled());
    tick(again);
    QTest::mouseClick(upload, Qt::LeftButton);
    EXPECT_EQ(harness.services.log->uploads.size(), 1U);
    EXPECT_FALSE(harness.model->showConfirmation());
}

TEST_F(UploadConfirmationTest, AnOlderUploadIsNoDuplicate)
{
    // One second past the 86,400 s of the limit. Time passing during the test only makes the
    // record older, so the result cannot tip over.
    recordEarlierUpload(86'401);
    UploadConfirmationView* sheet = open();
    expectFitted(*sheet, 350);
    EXPECT_FALSE(child<QWidget>(*sheet, QStringLiteral("duplicateWarning"))->isVisible());
}

TEST_F(UploadConfirmationTest, EscapeClosesWithoutUploadingAndTheNextSheetStartsUnticked)
{
    recordEarlierUpload(10);
    UploadConfirmationView* sheet = open();
    tick(child<QCheckBox>(*sheet, QStringLiteral("uploadAgainToggle")));
    // If the tick had not registered, finding the next sheet unticked would prove nothing, so the
    // test stops here.
    ASSERT_TRUE(sheet->duplicateConfirmed());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(harness.model->showConfirmation());
    EXPECT_EQ(harness.services.log->uploads.size(), 0U);
    settle();

    // Nothing was uploaded and the earlier record still stands, so the second sheet asks for the
    // tick again and must not inherit the first one's answer.
    UploadConfirmationView* again = open();
    EXPECT_FALSE(child<QCheckBox>(*again, QStringLiteral("uploadAgainToggle"))->isChecked());
    EXPECT_FALSE(again->duplicateConfirmed());
    QTest::mouseClick(child<QPushButton>(*again, QStringLiteral("sheetCancelButton")), Qt::LeftButton);
    EXPECT_FALSE(harness.model->showConfirmation());
}

// Two minutes of cuts and 500 mm of rapids in a 40 × 30 pocket two passes deep, with two
// things to look at twice.
JobInspection bracket()
{
    JobInspection inspection;
    JobSummary summary;
    // Two opposite corners are enough to span the box: 50 - 10 = 40 in X, 40 - 10 = 30 in Y, and Z
    // from -2 to -1.
    summary.cutting.include(Point3{10, 10, -1});
    summary.cutting.include(Point3{50, 40, -2});
    summary.lowestZ = -2;
    summary.tools = {1, 4};
    summary.cuttingMinutes = 2;
    summary.rapidLength = 500;
    // Only the first comment is expected on the sheet; the second is there to be left out.
    summary.firstComments = {QStringLiteral("<b>Bracket</b>, 3 mm end mill"), QStringLiteral("second")};
    // The missing units word and the unknown G64 make the two warnings that the batch row counts.
    summary.warnings.noUnitsWord = true;
    summary.warnings.unknownWordCount = 1;
    summary.warnings.firstUnknownWords = {QStringLiteral("G64")};
    inspection.summary = summary;
    // The sketch is built apart from the summary, and their numbers need not agree: its one rapid
    // goes from Z 5 to Z -1, 6 mm, while the summary states 500 mm. Three cuts follow, each
    // starting where the last move ended, which is what the variable carries from round to round.
    Point3 at{10, 10, 5};
    for (const Point3& corner : {Point3{10, 10, -1}, Point3{50, 10, -1}, Point3{50, 40, -2}, Point3{10, 40, -2}}) {
        inspection.sketch.add(corner == Point3{10, 10, -1} ? MoveKind::rapid : MoveKind::cutting, at, corner);
        at = corner;
    }
    return inspection;
}

// Here the test plays the inspection service: it opens the sheet, ends the running reading with
// deliver() or fail(), lets the result arrive with settle(), and then looks at the labels.
class UploadConfirmationPreviewTest : public UploadConfirmationTest {
protected:
    // The newest reading of the file, still running.
    FakeInspection& readingOf(const JobFile& of)
    {
        // Searched from the newest back, since one file can be read more than once. Readings that
        // ended or were cancelled are passed over, as they no longer wait for a result.
        for (auto found = harness.services.log->inspections.rbegin(); found != harness.services.log->inspections.rend();
             ++found) {
            if ((*found)->file == of && !(*found)->ended && !(*found)->cancelled) {
                return **found;
            }
        }
        ADD_FAILURE() << "no reading of " << of.fileName().toStdString();
        // The function has to return a reference even after the failure is recorded; a static
        // object outlives the call.
        static FakeInspection none;
        return none;
    }

    static QString text(const QWidget& sheet, const char* name)
    {
        return child<QLabel>(sheet, QString::fromLatin1(name))->text();
    }
    // In Qt a widget is visible only while its ancestors are too, so this answers false for
    // everything once the sheet is closed.
    static bool shown(const QWidget& sheet, const char* name)
    {
        return child<QWidget>(sheet, QString::fromLatin1(name))->isVisible();
    }
    // Hidden lines are skipped, so the list holds what a user would see even if the sheet keeps
    // unused labels.
    static QStringList warningLines(const QWidget& sheet)
    {
        QStringList lines;
        for (const QLabel* line : sheet.findChildren<QLabel*>(QStringLiteral("summaryWarningText"))) {
            if (line->isVisible()) {
                lines << line->text();
            }
        }
        return lines;
    }
};

TEST_F(UploadConfirmationPreviewTest, TheSheetSaysTheFileIsBeingReadThenShowsItsFactsAndPicture)
{
    UploadConfirmationView* sheet = open();
    EXPECT_EQ(text(*sheet, "jobSummaryState"), QStringLiteral("Reading the file\u2026"));
    EXPECT_FALSE(shown(*sheet, "toolpathPicture"));
    EXPECT_FALSE(shown(*sheet, "summaryUnits"));
    // Taken before the result arrives, to compare with the height once the facts are shown.
    const int readingHeight = sheet->height();

    const JobInspection inspection = bracket();
    readingOf(file).deliver(inspection);
    settle();
    EXPECT_FALSE(shown(*sheet, "jobSummaryState"));
    EXPECT_TRUE(shown(*sheet, "toolpathPicture"));
    const QLocale locale;
    const JobSummary& summary = *inspection.summary;
    // The expected texts come from JobSummaryText itself, so this checks which value lands in
    // which label and not the wording. bracket() sets no units, and millimetres are expected. The
    // time is 2 min = 120 s plus 500 / 5000 min = 6 s, together 126 s.
    const std::pair<const char*, QString> facts[] = {
        {"summaryUnits", JobSummaryText::unitsTitle(GcodeUnits::millimetres)},
        {"summaryExtents", JobSummaryText::extents(summary.cutting, GcodeUnits::millimetres, locale)},
        {"summaryLowestZ", JobSummaryText::length(-2, GcodeUnits::millimetres, locale)},
        {"summaryTools", JobSummaryText::tools({1, 4})},
        // 2 min of cuts, 500 mm of rapids at 5000 mm/min.
        {"summaryTime", JobSummaryText::duration(126, locale)},
        {"summaryComment", inertText(QStringLiteral("<b>Bracket</b>, 3 mm end mill"))},
    };
    for (const auto& [name, value] : facts) {
        auto* label = child<QLabel>(*sheet, QString::fromLatin1(name));
        EXPECT_TRUE(label->isVisible()) << name;
        EXPECT_EQ(label->text(), value) << name;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
    }
    EXPECT_EQ(warningLines(*sheet), JobSummaryText::warnings(summary.warnings, locale));
    EXPECT_GT(sheet->height(), readingHeight) << "the sheet grows with its facts";
    expectFitted(*sheet, UploadConfirmationView::plainHeight);
}

TEST_F(UploadConfirmationPreviewTest, BytesThatAreNoGcodeAndAFileThatCannotBeReadSaySoWithoutAPicture)
{
    UploadConfirmationView* sheet = open();
    // An inspection without a summary stands for a file that is not G-code.
    readingOf(file).deliver(JobInspection{});
    settle();
    EXPECT_EQ(text(*sheet, "jobSummaryState"), QStringLiteral("Not G-code: no G or M word in the first 64 KiB."));
    EXPECT_FALSE(shown(*sheet, "toolpathPicture"));
    EXPECT_FALSE(shown(*sheet, "summaryUnits"));
    EXPECT_EQ(warningLines(*sheet), QStringList{});

    // Chosen again once it changed on disk, it is read again, and this time the reading fails.
    sheet->reject();
    settle();
    // The same name with 30,000 bytes in place of 20,000. Assigning to the member matters:
    // readingOf(file) below must look for the reading of the new file.
    harness.model->chooseFile(file = harness.workspace.jobFile(QStringLiteral("my part.nc"), 30'000));
    sheet = open();
    EXPECT_EQ(text(*sheet, "jobSummaryState"), QStringLiteral("Reading the file\u2026"));
    readingOf(file).fail(std::make_exception_ptr(std::runtime_error("Permission denied")));
    settle();
    // The message is compared up to where the reason begins, by giving fileErrorText an empty one;
    // the exception's own text is looked for separately.
    EXPECT_TRUE(text(*sheet, "jobSummaryState").startsWith(AppModel::fileErrorText(QStringLiteral("my part.nc"), {})))
        << text(*sheet, "jobSummaryState").toStdString();
    EXPECT_TRUE(text(*sheet, "jobSummaryState").contains(QStringLiteral("Permission denied")));
    EXPECT_FALSE(shown(*sheet, "toolpathPicture"));
}

TEST_F(UploadConfirmationPreviewTest, TheRapidRateOfTheSettingsChangesTheTimeShown)
{
    UploadConfirmationView* sheet = open();
    readingOf(file).deliver(bracket());
    settle();
    const UpdateChecker checker(std::nullopt, harness.workspace.store());
    SettingsView settings(harness.workspace.store(), *harness.model, checker);
    settings.show();
    auto* rate = child<QSpinBox>(settings, QStringLiteral("rapidRate"));
    EXPECT_EQ(rate->value(), 5000);
    EXPECT_EQ(rate->minimum(), 1);
    EXPECT_EQ(rate->maximum(), 100'000);

    // Set through the spin box, so the change has to pass from the settings window to the model
    // and on to the open sheet. Nothing settles in between, so the label must follow at once: 120
    // s + 500 / 1000 min = 150 s.
    rate->setValue(1000);
    EXPECT_EQ(harness.model->rapidMillimetresPerMinute(), 1000);
    // 500 mm of rapids now take 30 s.
    EXPECT_EQ(text(*sheet, "summaryTime"), JobSummaryText::duration(150, QLocale()));
}

TEST_F(UploadConfirmationPreviewTest, EachBatchRowSumsItsFileUpAndTheSelectedRowShowsItsPicture)
{
    const JobFile second = harness.workspace.jobFile(QStringLiteral("lid.nc"), 9'000);
    harness.model->chooseFiles({file, second});
    UploadConfirmationView* sheet = open();
    auto* list = child<BatchFileList>(*sheet, QStringLiteral("batchFileList"));
    // The rows are expected in the order of the files chosen: index 0 is "my part.nc", index 1 is
    // "lid.nc".
    const auto rows = list->findChildren<QWidget*>(QStringLiteral("batchFileRow"));
    const auto summaries = list->findChildren<QLabel*>(QStringLiteral("batchFileSummary"));
    ASSERT_EQ(rows.size(), 2);
    ASSERT_EQ(summaries.size(), 2);
    for (const QLabel* summary : summaries) {
        EXPECT_EQ(summary->text(), QStringLiteral("Reading the file\u2026"));
    }
    EXPECT_EQ(list->selectedIndex(), 0);
    // StrongFocus takes Tab and clicks, ClickFocus only clicks, so Tab enters the list once and
    // the arrow keys move within it.
    EXPECT_EQ(rows[0]->focusPolicy(), Qt::StrongFocus) << "Tab stops at the selected row only";
    EXPECT_EQ(rows[1]->focusPolicy(), Qt::ClickFocus);

    // Delivered in the opposite order to the rows, so a result must find its row by its file and
    // not by its arrival.
    readingOf(second).deliver(bracket());
    readingOf(file).deliver(JobInspection{});
    settle();
    EXPECT_EQ(summaries[0]->text(), QStringLiteral("Not G-code"));
    // "mm · 2 min 06 s · 2 warnings", in the words of the summary.
    EXPECT_EQ(summaries[1]->text(),
        QStringLiteral("mm \u00B7 %1 \u00B7 2 warnings").arg(JobSummaryText::duration(126, QLocale())));
    EXPECT_FALSE(shown(*sheet, "toolpathPicture")) << "the first row's file is no G-code";

    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(list->selectedIndex(), 1);
    EXPECT_TRUE(shown(*sheet, "toolpathPicture"));
    // The description is built from the extents of the sketch and not from the summary's cutting
    // box.
    EXPECT_EQ(child<ToolpathPicture>(*sheet, QStringLiteral("toolpathPicture"))->accessibleDescription(),
        ToolpathPicture::tr("Moves within %1")
            .arg(JobSummaryText::extents(bracket().sketch.extents(), GcodeUnits::millimetres, QLocale())));
    EXPECT_EQ(text(*sheet, "summaryTools"), JobSummaryText::tools({1, 4}));

    // An arrow key moves the selection and the keyboard focus together, and the details below
    // follow the selected row.
    QTest::keyClick(rows[1], Qt::Key_Up);
    EXPECT_EQ(list->selectedIndex(), 0);
    EXPECT_TRUE(rows[0]->hasFocus());
    EXPECT_EQ(text(*sheet, "jobSummaryState"), QStringLiteral("Not G-code: no G or M word in the first 64 KiB."));
    QTest::keyClick(rows[0], Qt::Key_Up);
    EXPECT_EQ(list->selectedIndex(), 0) << "the first row stays";
    QTest::keyClick(rows[0], Qt::Key_Down);
    EXPECT_EQ(list->selectedIndex(), 1);
}

// Without the fixture no machine is selected and no file chosen. The sheet is built directly on
// the bare model, so each of these labels has to cope with a missing value.
TEST(UploadConfirmationEmptyTest, MissingValuesShowAnEmDash)
{
    ModelHarness harness;
    const UploadConfirmationView sheet(*harness.model);
    for (const char* name : {"destinationValue", "addressValue", "fileNameValue", "sizeValue", "remotePathValue"}) {
        EXPECT_EQ(child<QLabel>(sheet, QString::fromLatin1(name))->text(), QStringLiteral("\u2014")) << name;
    }
}

} // namespace
} // namespace quorvel::testing
