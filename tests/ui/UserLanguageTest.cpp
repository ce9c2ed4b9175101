// The windows in the user's language: the German catalogue built into the program, English where
// the user's languages have no catalogue, and (run under LANG=de_DE.UTF-8, see tests/CMakeLists.txt)
// the language of the environment.
#include "ui/UserLanguage.h"
#include "app/QuorvelApp.h"
#include "base/InertText.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/MainWindow.h"
#include "update/UpdateChecker.h"
#include "values/UploadError.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// The main window over fake services, with the ready state's machine and file.
class WindowHarness {
public:
    WindowHarness()
    {
        workspace_.store().setBool(QString::fromLatin1(UpdateChecker::automaticChecksKey), false);
        QuorvelApp::Options options;
        options.feedLocation = QUrl(QStringLiteral("http://127.0.0.1:9/vantoll/version.json"));
        options.openUrl = [](const QUrl&) {};
        app_ = std::make_unique<QuorvelApp>(services_.make(), workspace_.makeStore(), options);
        app_->mainWindow().show();
        services_.log->discoveries.back()->deliver(machine(QStringLiteral("Mill 1")));
        services_.log->discoveries.back()->end();
        app_->model().selectMachine(app_->model().machines().front());
        services_.log->endPendingChecks(std::make_exception_ptr(UploadError::timedOut()));
        app_->model().chooseFile(workspace_.jobFile(QStringLiteral("bracket.gcode"), 48'213));
        settle();
    }

    [[nodiscard]] MainWindow& window() { return app_->mainWindow(); }

    // Every text the window shows in its labels, buttons and menus.
    [[nodiscard]] QStringList texts()
    {
        QStringList shown;
        for (const QLabel* label : window().findChildren<QLabel*>()) {
            if (label->isVisibleTo(&window())) {
                shown.append(label->text());
            }
        }
        for (const QAbstractButton* button : window().findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(&window())) {
                shown.append(button->text());
            }
        }
        for (const QAction* menu : window().menuBar()->actions()) {
            shown.append(withoutAccessKey(menu->text()));
        }
        return shown;
    }

    // The alert of the failed connection check.
    [[nodiscard]] QString alertText()
    {
        const auto* alert = window().findChild<QMessageBox*>(QStringLiteral("errorAlert"));
        return alert != nullptr ? alert->text() : QString();
    }

private:
    Workspace workspace_;
    FakeServices services_;
    std::unique_ptr<QuorvelApp> app_;
};

const QStringList germanTexts{QStringLiteral("Nur hochladen"), QStringLiteral("Maschinen"),
    QStringLiteral("Lokales Netzwerk"), QStringLiteral("Auftragsdatei"), QStringLiteral("Hochladen prüfen"),
    QStringLiteral("Andere wählen\u2026"), QStringLiteral("IP-Adresse eingeben"), QStringLiteral("Nicht erreichbar"),
    QStringLiteral("Datei"), QStringLiteral("Hilfe")};
const QStringList englishTexts{QStringLiteral("Upload only"), QStringLiteral("Machines"),
    QStringLiteral("Local network"), QStringLiteral("Job file"), QStringLiteral("Review Upload"),
    QStringLiteral("Choose Another\u2026"), QStringLiteral("Enter IP address"), QStringLiteral("Unavailable"),
    QStringLiteral("File"), QStringLiteral("Help")};

void expectGermanWindow(WindowHarness& harness)
{
    const QStringList shown = harness.texts();
    for (const QString& text : germanTexts) {
        EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " not among " << shown.join(u'|').toStdString();
    }
    // A model's message with its count in the plural form of the language.
    EXPECT_EQ(harness.alertText(),
        QStringLiteral("Verbindungsprüfung fehlgeschlagen: %1 hat nicht innerhalb von 3 Sekunden geantwortet.")
            .arg(inertText(QStringLiteral("Mill 1"))));
}

TEST(UserLanguage, ChoosesTheFirstLanguageWithACatalogueAndStopsAtEnglish)
{
    const auto hasCatalogue = [](const QString& name) { return name.startsWith(QStringLiteral("de")); };
    const struct {
        QStringList uiLanguages;
        std::optional<QString> chosen;
    } cases[] = {
        {{QStringLiteral("de-DE")}, QStringLiteral("de_DE")},
        {{QStringLiteral("de-AT"), QStringLiteral("de")}, QStringLiteral("de_AT")},
        {{QStringLiteral("fr-FR"), QStringLiteral("de-CH")}, QStringLiteral("de_CH")},
        {{QStringLiteral("en-GB"), QStringLiteral("de-DE")}, std::nullopt},
        {{QStringLiteral("fr-FR")}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserLanguage::choose(c.uiLanguages, hasCatalogue), c.chosen)
            << c.uiLanguages.join(u',').toStdString();
    }
}

TEST(UserLanguage, TheGermanCatalogueIsBuiltInAndSpeaksInTheWindow)
{
    const UserLanguage language(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_EQ(language.language(), QStringLiteral("de_DE"));
    WindowHarness harness;
    expectGermanWindow(harness);
    // The values layer's texts, which the window and the notices show as they come.
    EXPECT_EQ(UploadError::cancelled().description(), QStringLiteral("Das Hochladen wurde abgebrochen."));
}

TEST(UserLanguage, ALanguageWithoutCatalogueLeavesTheWindowInEnglish)
{
    {
        const UserLanguage language(QLocale(QLocale::French, QLocale::France));
        EXPECT_EQ(language.language(), std::nullopt);
        WindowHarness harness;
        const QStringList shown = harness.texts();
        for (const QString& text : englishTexts) {
            EXPECT_TRUE(shown.contains(text)) << text.toStdString();
        }
    }
    // Nor does a German catalogue outlive its object.
    {
        const UserLanguage german(QLocale(QLocale::German, QLocale::Germany));
    }
    EXPECT_EQ(UploadError::cancelled().description(), QStringLiteral("The upload was cancelled."));
    WindowHarness harness;
    EXPECT_TRUE(harness.texts().contains(QStringLiteral("Upload only")));
    EXPECT_EQ(harness.alertText(),
        QStringLiteral("Connection check failed: %1 did not answer within 3 seconds.")
            .arg(inertText(QStringLiteral("Mill 1"))));
}

// Run by the test entry ui_language_of_the_environment, which sets LANG and LC_ALL to
// de_DE.UTF-8 and QUORVEL_EXPECTED_LANGUAGE to de.
TEST(UserLanguage, TheEnvironmentsLanguageIsTheWindowsLanguage)
{
    const QString expected = qEnvironmentVariable("QUORVEL_EXPECTED_LANGUAGE");
    if (expected.isEmpty()) {
        GTEST_SKIP() << "runs under a German environment only (ui_language_of_the_environment)";
    }
    const UserLanguage language;
    ASSERT_TRUE(language.language().has_value());
    EXPECT_TRUE(language.language()->startsWith(expected)) << language.language()->toStdString();
    WindowHarness harness;
    expectGermanWindow(harness);
    // Qt's own texts (its panels' buttons) follow where the system has Qt's catalogue.
    if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm"))) {
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    }
}

} // namespace
} // namespace quorvel::testing
