// A machine name and a file name from outside that hold a right-to-left override and a line feed:
// every place that shows them shows one line, in the order the characters came, without
// reordering the window's own text around them.
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/ContentView.h"
#include "ui/MachineList.h"
#include "ui/MachineListModel.h"
#include "ui/MachineRowDelegate.h"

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

bool isOneLine(const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    return !text.contains(QLatin1Char('\n')) && metrics.size(0, text).height() == metrics.height();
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
    EXPECT_TRUE(isOneLine(row, list->font())) << row.toStdString();
    EXPECT_TRUE(keepsItsOrder(row, list->font())) << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral("12 ab\u240Anext"))) << "every character is still there, in order";
    EXPECT_EQ(QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("\u2068\u2069")), 0)
        << "the isolation takes no room";

    harness.model->selectMachine(harness.model->machines().front());
    harness.model->chooseFile(harness.workspace.jobFile(fileName));
    harness.model->upload(true);
    settle();
    for (const char* shown : {"destinationName", "fileName", "transferSubject"}) {
        auto* label = child<QLabel>(view, QString::fromLatin1(shown));
        EXPECT_TRUE(isOneLine(label->text(), label->font())) << shown << ": " << label->text().toStdString();
        EXPECT_TRUE(keepsItsOrder(label->text(), label->font())) << shown << ": " << label->text().toStdString();
        EXPECT_FALSE(label->text().contains(QChar(0x202E))) << shown;
    }
    // The window's own words keep their place between the two names.
    EXPECT_TRUE(
        child<QLabel>(view, QStringLiteral("transferSubject"))->text().contains(QStringLiteral("\u2069 to \u2068")));
}

} // namespace
} // namespace quorvel::testing
