// The detail column's cards over a model with fake services.
#include "SampleJob.h"
#include "base/InertText.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/ContentView.h"
#include "ui/DisplayFormat.h"
#include "ui/Palette.h"
#include "ui/StatusBadge.h"
#include "ui/StatusPresentation.h"
#include "ui/ToolpathPicture.h"
#include "values/UploadError.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// Drives the detail column from both ends: the tests change the harness model or feed the newest
// fake upload, then read the result off the widgets of a ContentView, found by object name. The
// fixture shows the view and ends the first discovery before a test body runs, so each test starts
// with no machine and no file chosen. startUpload() takes the model to a running upload whose
// progress and end the test then supplies by hand. Two plain tests need no view and check status
// badges and number formatting against tables.
class DetailCardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<ContentView>(*harness.model);
        view->resize(1000, 700);
        // The window must be shown, because isVisible() is false for a child whose window is
        // hidden, and many checks here rest on it.
        view->show();
        // back() needs a discovery in the log, so one has to have begun by now. Ending it leaves
        // no search open while a test runs.
        harness.services.log->discoveries.back()->end();
    }

    QString text(const char* name) const { return child<QLabel>(*view, QString::fromLatin1(name))->text(); }
    QWidget* widget(const char* name) const { return child<QWidget>(*view, QString::fromLatin1(name)); }
    QPushButton* button(const char* name) const { return child<QPushButton>(*view, QString::fromLatin1(name)); }

    // A selected machine, a chosen file and a running upload.
    FakeUpload& startUpload(qint64 size = 1000)
    {
        // The machine and the file come before upload(), since an upload needs both; back() then
        // picks the upload this call has just added to the log.
        harness.model->selectMachine(machine(QStringLiteral("Bench Router")));
        harness.model->chooseFile(harness.workspace.jobFile(QStringLiteral("part.nc"), size));
        harness.model->upload(true);
        return *harness.services.log->uploads.back();
    }

    ModelHarness harness;
    // Declared after the harness and so destroyed before it: the view is built on a reference to
    // the harness's model.
    std::unique_ptr<ContentView> view;
};

TEST(StatusPresentationTest, EachStatusHasItsTextAndColour)
{
    const std::tuple<ConnectionStatus, const char*, QColor> cases[] = {
        {ConnectionStatus::discovered, "Available", Palette::blue()},
        {ConnectionStatus::connecting, "Connecting", Palette::yellow()},
        {ConnectionStatus::connected, "Connected", Palette::green()},
        {ConnectionStatus::busy, "Busy", Palette::orange()},
        {ConnectionStatus::unavailable, "Unavailable", Palette::red()},
    };
    for (const auto& [status, text, color] : cases) {
        const StatusBadge badge(status);
        EXPECT_EQ(badge.text(), QString::fromLatin1(text));
        EXPECT_EQ(badge.color(), color) << text;
        // A label paints its text in the WindowText role, so this ties the colour on screen to the
        // one textColor() reports.
        EXPECT_EQ(badge.palette().color(QPalette::WindowText), badge.textColor()) << text;
    }
}

TEST(DisplayFormatTest, ByteCountsUseDecimalUnitsAndPercentagesHaveNoDecimals)
{
    // A fixed locale keeps the expected texts the same on a machine with other regional settings.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The decimals grow with the unit: none for kB, so 1500 bytes round up to "2 kB", one for MB
    // and two for GB. 999'499 is the last count that still rounds to 999 kB; one byte more would
    // be 999.5. Whole values drop their zeros, as in "1 MB".
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1500, "2 kB"},
        {20'000, "20 kB"},
        {999'499, "999 kB"},
        {1'000'000, "1 MB"},
        {1'500'000, "1.5 MB"},
        {2'250'000'000, "2.25 GB"},
    };
    for (const auto& [bytes, expected] : sizes) {
        EXPECT_EQ(DisplayFormat::byteCount(bytes, english), QString::fromLatin1(expected)) << bytes;
    }
    // The locale changes the decimal sign, here to a comma, while the unit stays as it is.
    EXPECT_EQ(
        DisplayFormat::byteCount(1'500'000, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("1,5 MB"));
    EXPECT_EQ(DisplayFormat::percentage(0.0, english), QStringLiteral("0%"));
    // 0.426 is 42.6 percent and is rounded to 43, not cut to 42.
    EXPECT_EQ(DisplayFormat::percentage(0.426, english), QStringLiteral("43%"));
    EXPECT_EQ(DisplayFormat::percentage(1.0, english), QStringLiteral("100%"));
}

TEST_F(DetailCardsTest, DestinationShowsThePlaceholderOrTheSelectedMachine)
{
    EXPECT_TRUE(widget("destinationPlaceholder")->isVisible());
    EXPECT_EQ(text("placeholderTitle"), QStringLiteral("Choose a destination"));
    EXPECT_EQ(text("placeholderDescription"), QStringLiteral("Select a discovered machine or enter its IP address."));

    // A name that looks like markup must reach the label as typed characters. The text is compared
    // with what inertText() makes of it, and the label's format must be plain text as well.
    harness.model->selectMachine(machine(QStringLiteral("<i>Shop</i>")));
    EXPECT_FALSE(widget("destinationPlaceholder")->isVisible());
    EXPECT_EQ(text("destinationName"), inertText(QStringLiteral("<i>Shop</i>")));
    EXPECT_EQ(child<QLabel>(*view, QStringLiteral("destinationName"))->textFormat(), Qt::PlainText);
    EXPECT_EQ(text("destinationDetail"), QStringLiteral("Model unknown \u00B7 192.168.1.20:2222"));

    Machine withModel = machine(QStringLiteral("Bench Router"), QStringLiteral("10.0.0.9"), 2223);
    // The "%1" would be taken for a placeholder if the detail line were built by chained arg()
    // calls, and the address would land inside the model's name.
    withModel.model = QStringLiteral("R2 %1");
    harness.model->selectMachine(withModel);
    EXPECT_EQ(text("destinationDetail"), inertText(QStringLiteral("R2 %1")) + QStringLiteral(" \u00B7 10.0.0.9:2223"));
    EXPECT_EQ(child<StatusBadge>(*view, QStringLiteral("statusBadge"))->text(), QStringLiteral("Available"));
}

TEST_F(DetailCardsTest, ReviewUploadNeedsAMachineAndAFileAndNoRunningUpload)
{
    QPushButton* review = button("reviewUploadButton");
    EXPECT_EQ(text("uncompressedNote"), QStringLiteral("Sent uncompressed to /sd/gcodes on the machine"));
    EXPECT_FALSE(review->isEnabled());
    // The conditions are met one at a time, so a button that looked at the machine alone would
    // already fail at the next check.
    harness.model->selectMachine(machine(QStringLiteral("Bench Router")));
    EXPECT_FALSE(review->isEnabled());
    harness.model->chooseFile(harness.workspace.jobFile(QStringLiteral("part.nc"), 20'000));
    EXPECT_TRUE(review->isEnabled());
    EXPECT_EQ(text("fileName"), inertText(QStringLiteral("part.nc")));
    // Both sides use the default locale here, so the check holds whatever that locale is.
    EXPECT_EQ(text("fileSize"), DisplayFormat::byteCount(20'000));
    EXPECT_FALSE(button("chooseFileButton")->isVisible());

    // The click only asks for the confirmation; the upload starts with the model's upload() below.
    QTest::mouseClick(review, Qt::LeftButton);
    EXPECT_TRUE(harness.model->showConfirmation());
    harness.model->upload(true);
    EXPECT_FALSE(review->isEnabled());
    // The machine and the file stay chosen after the end, so the button comes back without a new
    // choice.
    harness.services.log->uploads.back()->end();
    EXPECT_TRUE(review->isEnabled());
}

TEST_F(DetailCardsTest, TheTransferCardShowsEachPhase)
{
    EXPECT_FALSE(widget("transferCard")->isVisible());
    FakeUpload& upload = startUpload();
    // On show from the start, before the uploader's first value, naming what goes where.
    EXPECT_TRUE(widget("transferCard")->isVisible());
    EXPECT_EQ(text("transferTitle"), QStringLiteral("Preparing"));
    EXPECT_EQ(text("transferSubject"),
        inertText(QStringLiteral("part.nc")) + QStringLiteral(" to ") + inertText(QStringLiteral("Bench Router")));

    struct Case {
        TransferProgress progress;
        const char* title;
        const char* percent;
        int bar;
        std::optional<QString> rate;
    };
    // The first case has a total of 0, which must give 0% and not a division by zero. In the
    // second, 500 of 1000 bytes is 50%, and the rate of 1500.9 loses its fraction before it is
    // formatted. A case without a rate expects the rate label to be hidden.
    const Case cases[] = {
        {{TransferProgress::Phase::preparing, 0, 0, 0}, "Preparing", "0%", 0, std::nullopt},
        {{TransferProgress::Phase::uploading, 500, 1000, 1500.9}, "Uploading", "50%", 500,
            DisplayFormat::byteCount(1500) + QStringLiteral("/s")},
        {{TransferProgress::Phase::completed, 1000, 1000, 0}, "Upload complete", "100%", 1000, std::nullopt},
    };
    auto* bar = child<QProgressBar>(*view, QStringLiteral("transferBar"));
    for (const Case& c : cases) {
        upload.progress(c.progress);
        EXPECT_TRUE(widget("transferCard")->isVisible());
        EXPECT_EQ(text("transferTitle"), QString::fromLatin1(c.title));
        EXPECT_EQ(text("transferPercent"), DisplayFormat::percentage(c.progress.fraction()));
        // The line above compares in the default locale, and this one in the C locale against a
        // fixed text, so a wrong fraction() cannot pass by being wrong on both sides.
        EXPECT_EQ(DisplayFormat::percentage(c.progress.fraction(), QLocale::c()), QString::fromLatin1(c.percent));
        // Scaled to thousandths, so the check does not depend on the bar's own range. The maximum
        // must not be 0, which rules out Qt's busy indicator even while preparing.
        EXPECT_EQ(bar->value() * 1000 / bar->maximum(), c.bar) << c.title;
        EXPECT_EQ(text("transferAmounts"),
            DisplayFormat::byteCount(c.progress.bytesSent) + QStringLiteral(" of ")
                + DisplayFormat::byteCount(c.progress.totalBytes));
        EXPECT_EQ(widget("transferRate")->isVisible(), c.rate.has_value()) << c.title;
        if (c.rate) {
            EXPECT_EQ(text("transferRate"), *c.rate);
        }
        // Still there in the completed phase: that is a progress value, and the upload runs until
        // end() is called.
        EXPECT_TRUE(button("cancelUploadButton")->isVisible());
    }
    EXPECT_EQ(bar->palette().color(QPalette::Highlight), Palette::green());

    // The last value stays on show after the end, without "Cancel".
    upload.end();
    EXPECT_TRUE(widget("transferCard")->isVisible());
    EXPECT_EQ(text("transferTitle"), QStringLiteral("Upload complete"));
    EXPECT_FALSE(button("cancelUploadButton")->isVisible());
}

TEST_F(DetailCardsTest, CancelAsksTheUploaderAndTheCardShowsTheCancelledTransfer)
{
    FakeUpload& upload = startUpload();
    upload.progress({TransferProgress::Phase::uploading, 400, 1000, 800});
    QTest::mouseClick(button("cancelUploadButton"), Qt::LeftButton);
    // The click is a request to the uploader. The fake goes on until the test ends it, and the
    // card changes its title with that end.
    EXPECT_GT(upload.userCancels, 0);

    upload.end(std::make_exception_ptr(UploadError::cancelled()));
    EXPECT_EQ(text("transferTitle"), QStringLiteral("Cancelled"));
    EXPECT_FALSE(widget("transferRate")->isVisible());
    EXPECT_FALSE(button("cancelUploadButton")->isVisible());
    // The accent colour sets a cancelled transfer apart from a completed one, whose bar is green.
    EXPECT_EQ(child<QProgressBar>(*view, QStringLiteral("transferBar"))->palette().color(QPalette::Highlight),
        Palette::accent());
}

TEST_F(DetailCardsTest, RecentFilesShowAtMostFiveRowsWithDividersBetween)
{
    auto* card = widget("recentFilesCard");
    EXPECT_EQ(text("recentFilesEmpty"), QStringLiteral("Files you choose will appear here."));

    // Pairs of files chosen and rows expected. The second round goes on with the same model, and
    // its seven files leave five rows with four dividers.
    const std::pair<int, int> cases[] = {{1, 1}, {7, 5}};
    for (const auto& [chosen, rows] : cases) {
        for (int index = 0; index < chosen; ++index) {
            harness.model->chooseFile(harness.workspace.jobFile(QStringLiteral("job%1.nc").arg(index)));
        }
        // findChildren() also counts widgets that still wait for their deletion, so the list has
        // to settle before it is counted.
        settle();
        EXPECT_EQ(card->findChildren<QWidget*>(QStringLiteral("recentFileRow")).size(), rows);
        EXPECT_EQ(card->findChildren<QWidget*>(QStringLiteral("divider")).size(), rows - 1);
        EXPECT_EQ(card->findChildren<QLabel*>(QStringLiteral("recentFilesEmpty")).size(), 0);
    }
    EXPECT_EQ(child<QLabel>(*card, QStringLiteral("recentFileName"))->text(), inertText(QStringLiteral("job6.nc")));
}

TEST_F(DetailCardsTest, ARecentRowTakesAClickBetweenNameAndSize)
{
    const JobFile older = harness.workspace.jobFile(QStringLiteral("older.nc"), 3000);
    // The older file is chosen first so that it is no longer the selected one; otherwise the click
    // would change nothing and the test would prove nothing.
    harness.model->chooseFile(older);
    harness.model->chooseFile(harness.workspace.jobFile(QStringLiteral("newer.nc")));
    settle();

    QWidget* row = nullptr;
    for (QWidget* candidate : view->findChildren<QWidget*>(QStringLiteral("recentFileRow"))) {
        if (child<QLabel>(*candidate, QStringLiteral("recentFileName"))->text()
            == inertText(QStringLiteral("older.nc"))) {
            row = candidate;
        }
    }
    ASSERT_NE(row, nullptr);
    auto* name = child<QLabel>(*row, QStringLiteral("recentFileName"));
    auto* size = child<QLabel>(*row, QStringLiteral("recentFileSize"));
    // The end of the drawn text is measured with the font, because the label itself may be
    // stretched far beyond it.
    const int nameEnd = name->x() + name->fontMetrics().horizontalAdvance(name->text());
    ASSERT_LT(nameEnd + 10, size->x()) << "no empty space to click";
    // Halfway through the gap: with the text ending at 80 and the size starting at 300, the click
    // lands at x = 190.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint((nameEnd + size->x()) / 2, row->height() / 2));
    EXPECT_EQ(harness.model->selectedFile(), older);
    // Choosing a file from the list also moves it to the front.
    EXPECT_EQ(harness.model->recentFiles().front(), older);
}

TEST_F(DetailCardsTest, ToolTipsShowAFilesPathAsItIsEvenWhenItLooksLikeMarkup)
{
    // Each part of the name would suffer if read as markup: the tags would vanish, "&amp;" would
    // become "&", and the two spaces would shrink to one.
    const JobFile file = harness.workspace.jobFile(QStringLiteral("<b>fixture &amp;  <img src=x>.nc"));
    harness.model->chooseFile(file);
    settle();

    // What a tool tip shows: Qt renders its text as markup whenever it looks like markup.
    const auto shown = [](const QString& tip) {
        QTextDocument document;
        if (Qt::mightBeRichText(tip)) {
            document.setHtml(tip);
        } else {
            document.setPlainText(tip);
        }
        // toPlainText() gives non-breaking spaces back as ordinary ones, so a tip may use them to
        // keep the double space.
        return document.toPlainText();
    };
    EXPECT_EQ(shown(child<QLabel>(*view, QStringLiteral("fileName"))->toolTip()), file.id());
    EXPECT_EQ(shown(child<QWidget>(*view, QStringLiteral("recentFileRow"))->toolTip()), file.id());
}

TEST_F(DetailCardsTest, TheFileCardShowsAThumbnailOfOneFilesToolpathOnceRead)
{
    // The thumbnail stands in for the file's icon.
    const auto thumbnailShown = [&] {
        // Exactly one of the two may be visible; both or neither fails here, at each call.
        EXPECT_NE(widget("fileThumbnail")->isVisible(), widget("fileIcon")->isVisible());
        return widget("fileThumbnail")->isVisible();
    };
    harness.model->chooseFile(harness.workspace.jobFile(QStringLiteral("part.nc")));
    EXPECT_FALSE(thumbnailShown()) << "while the file is read";
    deliverSampleReadings(*harness.services.log);
    EXPECT_TRUE(thumbnailShown());
    EXPECT_EQ(child<ToolpathPicture>(*view, QStringLiteral("fileThumbnail"))->views(),
        QList<ToolpathView>{ToolpathView::top});

    // Bytes that are no G-code, and a batch, keep the file's icon.
    harness.model->chooseFile(harness.workspace.jobFile(QStringLiteral("notes.nc")));
    // An empty inspection is an answer too: the reading is over, but there is no toolpath to draw.
    harness.services.log->inspections.back()->deliver(JobInspection{});
    EXPECT_FALSE(thumbnailShown());
    harness.model->chooseFiles(
        {harness.workspace.jobFile(QStringLiteral("part.nc")), harness.workspace.jobFile(QStringLiteral("lid.nc"))});
    deliverSampleReadings(*harness.services.log);
    EXPECT_FALSE(thumbnailShown());
}

} // namespace
} // namespace quorvel::testing
