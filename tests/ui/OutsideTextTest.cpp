// A machine name and a file name from outside that hold a right-to-left override and a line feed:
// every place that shows them shows one line, in the order the characters came, without
// reordering the window's own text around them.
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/ContentView.h"
#include "ui/MachineList.h"
#include "ui/MachineListModel.h"
#include "ui/MachineRowDelegate.h"

#include <QApplication>
#include <QLabel>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// Laid out as the window lays out a line: every cursor position lies right of the one before,
// so no run of the text was reversed.
bool keepsItsOrder(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    qreal previous = line.cursorToX(0);
    for (int position = 1; position <= text.size(); ++position) {
        const qreal x = line.cursorToX(position);
        if (x < previous) {
            return false;
        }
        previous = x;
    }
    return previous > line.cursorToX(0);
}

// The lines the text takes when laid out as a label draws it (a line feed breaks the line there),
// however wide the line may be: counted, never measured, so the fonts of the machine do not matter.
int lineCount(const QString& text, const QFont& font)
{
    QString drawn = text;
    drawn.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(drawn, font);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(100000);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// Nothing between the cursor positions before and after each isolate: it takes no room.
bool isolatesTakeNoRoom(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    for (int position = 0; position < text.size(); ++position) {
        const QChar character = text.at(position);
        if ((character == QChar(0x2068) || character == QChar(0x2069))
            && line.cursorToX(position) != line.cursorToX(position + 1)) {
            return false;
        }
    }
    return true;
}

// The count sees the breaks a label draws: a line feed and a line separator.
TEST(OutsideTextTest, LinesAreCountedWhereALabelBreaksThem)
{
    const QFont font = QApplication::font();
    EXPECT_EQ(lineCount(QStringLiteral("Mill 12"), font), 1);
    EXPECT_EQ(lineCount(QStringLiteral("Mill\n12"), font), 2);
    EXPECT_EQ(lineCount(QStringLiteral("Mill\u202812\u2028ab"), font), 3);
}

TEST(OutsideTextTest, ANameWithAnOverrideAndALineFeedShowsAsOneLineInItsOwnOrder)
{
    ModelHarness harness;
    ContentView view(*harness.model);
    view.resize(1000, 700);
    view.show();
    const QString name = QStringLiteral("Mill \u202E12 ab\nnext");
    const QString fileName = QStringLiteral("pa\u202Ert\u2029.nc");
    harness.services.log->discoveries.back()->deliver(machine(name, QStringLiteral("192.168.1.30")));
    settle();

    auto* list = child<MachineList>(view, QStringLiteral("machineList"));
    ASSERT_EQ(list->rows().rowCount(), 1);
    const QString row = list->rows().index(0).data().toString();
    EXPECT_FALSE(row.contains(QChar(0x202E)));
    EXPECT_EQ(lineCount(row, list->font()), 1) << row.toStdString();
    EXPECT_TRUE(keepsItsOrder(row, list->font())) << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral("12 ab\u240Anext"))) << "every character is still there, in order";
    EXPECT_TRUE(row.startsWith(QChar(0x2068))) << "the name is isolated from the text around it";
    EXPECT_TRUE(isolatesTakeNoRoom(row, list->font())) << row.toStdString();

    harness.model->selectMachine(harness.model->machines().front());
    harness.model->chooseFile(harness.workspace.jobFile(fileName));
    harness.model->upload(true);
    settle();
    for (const char* shown : {"destinationName", "fileName", "transferSubject"}) {
        auto* label = child<QLabel>(view, QString::fromLatin1(shown));
        EXPECT_EQ(lineCount(label->text(), label->font()), 1) << shown << ": " << label->text().toStdString();
        EXPECT_TRUE(keepsItsOrder(label->text(), label->font())) << shown << ": " << label->text().toStdString();
        EXPECT_FALSE(label->text().contains(QChar(0x202E))) << shown;
    }
    // The window's own words keep their place between the two names.
    EXPECT_TRUE(
        child<QLabel>(view, QStringLiteral("transferSubject"))->text().contains(QStringLiteral("\u2069 to \u2068")));
}

} // namespace
} // namespace quorvel::testing
