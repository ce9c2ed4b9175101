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

class UploadConfirmationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<ContentView>(*harness.model);
        view->show();
        harness.model->selectMachine(machine(QStringLiteral("<b>Mill</b>")));
        file = harness.workspace.jobFile(QStringLiteral("my part.nc"), 20'000);
        harness.model->chooseFile(file);
    }

    void recordEarlierUpload(qint64 secondsAgo)
    {
        harness.model->persistence().setUploads(QList<UploadRecord>{{harness.model->selectedMachine()->id(), file.id(),
            file.size, QDateTime::currentDateTimeUtc().addSecs(-secondsAgo)}});
    }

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
        EXPECT_EQ(sheet.height(), std::max(leastHeight, sheet.layout()->totalHeightForWidth(sheet.width())));
        EXPECT_EQ(sheet.minimumSize(), QSize(UploadConfirmationView::sheetWidth, leastHeight));
    }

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

    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_EQ(harness.services.log->uploads.size(), 1U);
    EXPECT_EQ(harness.services.log->uploads.front()->file, file);
    EXPECT_FALSE(harness.model->showConfirmation());
    EXPECT_EQ(view->confirmationSheet() && view->confirmationSheet()->isVisible(), false);
}

TEST_F(UploadConfirmationTest, ADuplicateMakesTheSheetTallAndUploadWaitsForTheTick)
{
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

    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_EQ(harness.services.log->uploads.size(), 0U);
    EXPECT_TRUE(sheet->isVisible());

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
    ASSERT_TRUE(sheet->duplicateConfirmed());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(harness.model->showConfirmation());
    EXPECT_EQ(harness.services.log->uploads.size(), 0U);
    settle();

    UploadConfirmationView* again = open();
    EXPECT_FALSE(child<QCheckBox>(*again, QStringLiteral("uploadAgainToggle"))->isChecked());
    EXPECT_FALSE(again->duplicateConfirmed());
    QTest::mouseClick(child<QPushButton>(*again, QStringLiteral("sheetCancelButton")), Qt::LeftButton);
    EXPECT_FALSE(harness.model->showConfirmation());
}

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
