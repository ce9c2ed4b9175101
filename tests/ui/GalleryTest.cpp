// Renders the windows in their main states into PNG files under the build folder, for a person to
// look at; each picture must come out non-empty.
#include "core/AppPersistence.h"
#include "core/UploadRecord.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/AboutView.h"
#include "ui/ContentView.h"
#include "ui/MainWindow.h"
#include "ui/QuorvelApp.h"
#include "ui/SettingsView.h"
#include "update/UpdateChecker.h"

#include <QDateTime>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

void save(QWidget& widget, const QString& name)
{
    settle();
    QDir().mkpath(QStringLiteral(QUORVEL_GALLERY_DIR));
    const QImage image = widget.grab().toImage();
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_GT(image.width(), 100);
    EXPECT_TRUE(image.save(QStringLiteral(QUORVEL_GALLERY_DIR "/%1.png").arg(name))) << name.toStdString();
}

TEST(GalleryTest, RendersEveryWindow)
{
    Workspace workspace;
    workspace.store().setBool(QString::fromLatin1(UpdateChecker::automaticChecksKey), false);
    FakeServices services;
    QuorvelApp::Options options;
    options.feedLocation = QUrl(QStringLiteral("http://127.0.0.1:9/vantoll/version.json"));
    options.openUrl = [](const QUrl&) {};
    QuorvelApp app(services.make(), workspace.makeStore(), options);
    MainWindow& window = app.mainWindow();
    window.resize(1040, 720);
    window.show();
    save(window, QStringLiteral("main-empty"));

    services.log->discoveries.back()->deliver(Machine{QStringLiteral("Bench Router"), QStringLiteral("R2"),
        QStringLiteral("192.168.1.20"), 2222, ConnectionStatus::discovered});
    services.log->discoveries.back()->deliver(Machine{QStringLiteral("Garage Mill"), QStringLiteral("R3"),
        QStringLiteral("192.168.1.31"), 2222, ConnectionStatus::busy});
    services.log->discoveries.back()->deliver(Machine{QStringLiteral("<b>Mill</b>"), std::nullopt,
        QStringLiteral("192.168.1.44"), 2222, ConnectionStatus::unavailable});
    services.log->discoveries.back()->end();
    app.model().selectMachine(app.model().machines().front());
    services.log->endPendingChecks();
    for (const QString& name :
        {QStringLiteral("bracket.gcode"), QStringLiteral("lid pocket.cnc"), QStringLiteral("front panel.nc")}) {
        app.model().chooseFile(workspace.jobFile(name, 48'213));
    }
    save(window, QStringLiteral("main-ready"));

    app.model().prepareUpload();
    save(*window.content().confirmationSheet(), QStringLiteral("sheet"));
    window.content().confirmationSheet()->reject();
    settle();

    app.model().upload(false);
    FakeUpload& upload = *services.log->uploads.back();
    upload.progress({TransferProgress::Phase::uploading, 20'480, 48'213, 18'400.5});
    save(window, QStringLiteral("main-transfer"));
    upload.progress({TransferProgress::Phase::completed, 48'213, 48'213, 0});
    upload.end();
    save(window, QStringLiteral("main-completed"));

    app.model().prepareUpload();
    save(*window.content().confirmationSheet(), QStringLiteral("sheet-duplicate"));
    window.content().confirmationSheet()->reject();

    app.model().setErrorMessage(QStringLiteral("Connection check failed: Connection refused"));
    save(*window.content().errorAlert(), QStringLiteral("error-alert"));
    app.model().setErrorMessage(std::nullopt);

    app.updateChecker().setOutcome(UpdateChecker::Outcome{QUuid::createUuid(),
        UpdateChecker::Outcome::UpdateAvailable{*AppVersion::parse(QStringLiteral("1.2")), QUrl()}});
    save(*window.updateAlert().box(), QStringLiteral("update-alert"));
    app.updateChecker().setOutcome(std::nullopt);

    app.showSettings();
    save(app.settingsView(), QStringLiteral("settings"));
    app.showAbout();
    app.aboutView().setQuote(QStringLiteral("A ship in harbour is safe, but that is not what ships are built for."));
    save(app.aboutView(), QStringLiteral("about"));
}

} // namespace
} // namespace quorvel::testing
