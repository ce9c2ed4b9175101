// Layouts that follow their content (larger fonts, long names, wide windows) and colours that
// read at least 4.5:1 against what lies behind them, in a light and a dark palette.
#include "base/InertText.h"
#include "core/AppPersistence.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/ContentView.h"
#include "ui/DetailColumn.h"
#include "ui/Palette.h"
#include "ui/StatusBadge.h"
#include "ui/StatusPresentation.h"
#include "ui/UploadConfirmationView.h"
#include "ui/WrappingLabel.h"
#include "values/UploadRecord.h"

#include <QDateTime>
#include <QLabel>
#include <QLayout>

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// Builds single views on a ModelHarness, without the whole app, and measures what they lay out and
// draw. The layout tests compare heights, margins and scroll ranges with what the content asks
// for. The contrast test runs once with the application's own palette and once with the dark one,
// and checks palette colours as well as pixels grabbed from widgets. Both kinds set the look
// first, then fill the model, then build and show the view, and measure only after settle().
const QString longName = QStringLiteral("enclosure lid with ventilation slots and cable gland holes, second try.gcode");

TEST(LayoutTest, TheSheetGrowsForALargeFontAndShowsLongNamesWholeOverSeveralLines)
{
    QFont large = QApplication::font();
    large.setPointSizeF(16);
    // In place before the sheet is built, so that it is laid out with the large font, and declared
    // first so that it outlives the views.
    const ScopedLook look(QApplication::palette(), large);
    ModelHarness harness;
    harness.model->selectMachine(machine(QStringLiteral("Bench Router")));
    // No blank to break at: the name wraps within itself.
    const QString unbroken
        = QStringLiteral("enclosure_lid_with_ventilation_slots_and_cable_gland_holes_rev12_final.nc");
    for (const QString& name : {longName, unbroken}) {
        const JobFile file = harness.workspace.jobFile(name, 20'000);
        harness.model->chooseFile(file);
        // A record of the same file, size and machine makes this upload a duplicate, so the sheet
        // also has to find room for the warning.
        harness.model->persistence().setUploads(QList<UploadRecord>{
            {harness.model->selectedMachine()->id(), file.id(), file.size, QDateTime::currentDateTimeUtc()}});

        UploadConfirmationView sheet(*harness.model);
        sheet.show();
        settle();
        EXPECT_GE(sheet.width(), UploadConfirmationView::sheetWidth);
        EXPECT_GT(sheet.height(), UploadConfirmationView::duplicateHeight) << "the warning and the buttons need room";
        // Up to the screen, where what the file holds scrolls below the names.
        EXPECT_GE(sheet.height(),
            std::min(sheet.layout()->totalHeightForWidth(sheet.width()), sheet.screen()->availableGeometry().height()));
        // The minimum size stays the fixed one, so the extra height comes from the content and the
        // user can still make the sheet smaller.
        EXPECT_EQ(
            sheet.minimumSize(), QSize(UploadConfirmationView::sheetWidth, UploadConfirmationView::duplicateHeight));

        // The expected texts pass through inertText() as the shown ones do; equality then means
        // that no name was shortened.
        const std::pair<const char*, QString> values[] = {
            {"fileNameValue", inertText(name)}, {"remotePathValue", inertText(QStringLiteral("/sd/gcodes/") + name)}};
        for (const auto& [objectName, whole] : values) {
            auto* value = child<WrappingLabel>(sheet, QString::fromLatin1(objectName));
            EXPECT_EQ(value->text(), whole) << objectName;
            EXPECT_GE(value->lineCount(value->width()), 2) << objectName;
            // heightForWidth() is what the wrapped text needs at its present width; a lower label
            // would cut off its last lines.
            EXPECT_GE(value->height(), value->heightForWidth(value->width())) << objectName << ": every line shows";
        }
    }
}

TEST(LayoutTest, TheSheetGrowsWithItsFilesUpToTheScreenWhereTheListScrolls)
{
    ModelHarness harness;
    harness.model->selectMachine(machine(QStringLiteral("Bench Router")));
    // Chooses that many files, named from "panel 0.nc" upwards, and returns a sheet that is shown
    // and settled. The calls share one model, so each replaces the choice of the one before.
    const auto sheetFor = [&](int count) {
        QList<JobFile> files;
        for (int index = 0; index < count; ++index) {
            files << harness.workspace.jobFile(QStringLiteral("panel %1.nc").arg(index));
        }
        harness.model->chooseFiles(files);
        auto sheet = std::make_unique<UploadConfirmationView>(*harness.model);
        sheet->show();
        settle();
        return sheet;
    };
    const std::unique_ptr<UploadConfirmationView> few = sheetFor(6);
    EXPECT_GT(few->height(), UploadConfirmationView::plainHeight) << "six files need more than the least height";
    // A scroll bar whose maximum is 0 has nowhere to go: the list shows all six files.
    EXPECT_EQ(child<QScrollArea>(*few, QStringLiteral("batchFileList"))->verticalScrollBar()->maximum(), 0);

    const std::unique_ptr<UploadConfirmationView> many = sheetFor(60);
    const int screenHeight = many->screen()->availableGeometry().height();
    // On a screen lower than plainHeight the sheet keeps plainHeight, hence the larger of the two
    // as the limit.
    EXPECT_LE(many->height(), std::max(screenHeight, UploadConfirmationView::plainHeight));
    EXPECT_GT(child<QScrollArea>(*many, QStringLiteral("batchFileList"))->verticalScrollBar()->maximum(), 0)
        << "the rest scrolls";
}

TEST(LayoutTest, TheDetailColumnIsCentredInAWideWindow)
{
    ModelHarness harness;
    ContentView view(*harness.model);
    // Much wider than the content may become, so that space is left over on both sides.
    view.resize(2200, 800);
    view.show();
    settle();
    auto* stack = child<QWidget>(view, QStringLiteral("detailStack"));
    auto* canvas = child<QWidget>(view, QStringLiteral("detailCanvas"));
    EXPECT_EQ(stack->width(), DetailColumn::maximumContentWidth);
    const int left = stack->x();
    // QRect::right() is the last column inside the rectangle, one less than x plus width. With a
    // canvas of 1000 and a stack at 200 that is 600 wide, right() is 799 and the margin 1000 - 799
    // - 1 = 200.
    const int right = canvas->width() - stack->geometry().right() - 1;
    EXPECT_GT(left, 100);
    // Two pixels are allowed, since an odd remainder cannot be split evenly.
    EXPECT_LE(std::abs(left - right), 2) << left << " left, " << right << " right";
}

class ContrastTest : public ::testing::TestWithParam<bool> {
protected:
    // Evaluated before the look is set, so false gives the palette the application already has.
    [[nodiscard]] static QPalette palette() { return GetParam() ? darkPalette() : QApplication::palette(); }
};

TEST_P(ContrastTest, StatusAndWarningColoursReadOnTheirBackgrounds)
{
    const ScopedLook look(palette(), QApplication::font());
    // Read back after the look is set, so these are the colours the widgets are drawn with.
    const QPalette colours = QApplication::palette();
    const auto expectReadable = [](const QColor& text, const QColor& background, const std::string& what) {
        EXPECT_GE(Palette::contrast(text, background), Palette::minimumContrast) << what;
    };
    for (const ConnectionStatus status : {ConnectionStatus::discovered, ConnectionStatus::connecting,
             ConnectionStatus::connected, ConnectionStatus::busy, ConnectionStatus::unavailable}) {
        // A badge brings its own background, so its text is measured against that and not against
        // the window.
        const StatusBadge badge(status);
        expectReadable(badge.palette().color(QPalette::WindowText), badge.background(), badge.text().toStdString());
    }
    for (const QColor& named : {Palette::blue(), Palette::green(), Palette::orange(), Palette::red(), Palette::yellow(),
             Palette::accent(), Palette::secondary()}) {
        for (const QColor& surface : Palette::surfaces()) {
            // Checks the colour that readable() returns for the named one, since a named colour
            // itself may be too faint for text. Every pair of colour and surface has to pass.
            expectReadable(Palette::readable(named), surface, named.name().toStdString());
        }
    }

    // What the widgets draw: the duplicate warning, the destination icon, the selected row.
    ModelHarness harness;
    harness.model->selectMachine(machine(QStringLiteral("Bench Router")));
    const JobFile file = harness.workspace.jobFile(QStringLiteral("part.nc"));
    harness.model->chooseFile(file);
    // Makes the file a duplicate, so that the sheet has a warning to measure.
    harness.model->persistence().setUploads(QList<UploadRecord>{
        {harness.model->selectedMachine()->id(), file.id(), file.size, QDateTime::currentDateTimeUtc()}});
    ContentView view(*harness.model);
    view.show();
    UploadConfirmationView sheet(*harness.model);
    sheet.show();
    settle();
    // The warning's tint is translucent, and a contrast needs a solid colour, so it is laid over
    // the window colour first. The colour and the opacity have to match what the sheet paints.
    const QColor warningBackground
        = Palette::over(Palette::withOpacity(Palette::orange(), 0.08), colours.color(QPalette::Window));
    expectReadable(child<QLabel>(sheet, QStringLiteral("duplicateWarningText"))->palette().color(QPalette::WindowText),
        warningBackground, "duplicate warning");

    // The darkest or lightest pixel of the destination icon against the tile it sits on.
    auto* tile = child<QWidget>(view, QStringLiteral("destinationIcon"));
    const QImage image = tile->grab().toImage();
    // A point near the left edge at half height, taken as the bare tile beside the icon.
    const QColor tileColour = image.pixelColor(2, image.height() / 2);
    // 1 is the lowest contrast there is, that of two equal colours, so an icon that is not drawn
    // fails below.
    double best = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            best = std::max(best, Palette::contrast(image.pixelColor(x, y), tileColour));
        }
    }
    EXPECT_GE(best, Palette::minimumContrast) << "destination icon";

    // Each card's outline, as drawn, against the window around it.
    const QList<QWidget*> frames = visibleChildren<QWidget>(view, QStringLiteral("cardFrame"));
    // Without a frame the loop below would pass having checked nothing.
    ASSERT_FALSE(frames.isEmpty());
    for (QWidget* frame : frames) {
        const QImage drawn = frame->grab().toImage();
        // The outermost column at half height lies on the outline and away from the corners.
        const QColor edge = drawn.pixelColor(0, drawn.height() / 2);
        EXPECT_GE(Palette::contrast(edge, colours.color(QPalette::Window)), Palette::minimumEdgeContrast)
            << edge.name().toStdString() << " on " << colours.color(QPalette::Window).name().toStdString();
    }
}

// The returned word ends the test's name, which makes it plain which palette failed. googletest
// requires these names to be unique and without blanks.
INSTANTIATE_TEST_SUITE_P(LightAndDark, ContrastTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "dark" : "light"; });

} // namespace
} // namespace quorvel::testing
