// The desktop program: the application with the real services, and job files from the command
// line ("Open with Quorvel").
#include "QuorvelConfig.h"
#include "app/EngineServices.h"
#include "app/QuorvelApp.h"
#include "app/SingleInstance.h"
#include "base/Logger.h"
#include "core/PreferencesStore.h"
#include "ui/MainWindow.h"
#include "ui/UserLanguage.h"
#include "update/FeedTransfer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDir>
#include <QUrl>

#include <cstring>
#include <memory>

namespace {

const QString verboseOption = QStringLiteral("verbose");
const QString newInstanceOption = QStringLiteral("new-instance");

// A path as given by a shell or a file manager (%F), or a file URL (%U).
QUrl locationFromArgument(const QString& argument)
{
    QUrl url(argument);
    if (url.isLocalFile()) {
        return url;
    }
    return QUrl::fromLocalFile(QDir::current().absoluteFilePath(argument));
}

void describeApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(quorvel::config::version));
}

void describeArguments(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QCoreApplication::translate("quorvel::main", "Sends CNC job files to CNC machines."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(verboseOption,
        QCoreApplication::translate(
            "quorvel::main", "Log the debug lines of discovery, checks, updates and watched folders too.")));
    parser.addOption(QCommandLineOption(newInstanceOption,
        QCoreApplication::translate("quorvel::main", "Start a program of its own even when Quorvel already runs.")));
    //: The name of the arguments in --help ("[files...]" is how they are written in the usage line).
    parser.addPositionalArgument(QCoreApplication::translate("quorvel::main", "files"),
        QCoreApplication::translate("quorvel::main", "Job files (.nc, .cnc, .gcode) to choose."),
        QCoreApplication::translate("quorvel::main", "[files...]"));
}

// --help and --version answer in the terminal; they need no display, so they are answered
// before the QApplication tries to open one.
bool asksForTextOnly(int argc, char** argv)
{
    for (int index = 1; index < argc; ++index) {
        for (const char* option : {"-h", "--help", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[index], option) == 0) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything starts a thread; torn down after the application is gone.
    const quorvel::FeedTransfer::Library curl;
    if (asksForTextOnly(argc, argv)) {
        const QCoreApplication terminal(argc, argv);
        const quorvel::UserLanguage language;
        describeApplication();
        QCommandLineParser parser;
        describeArguments(parser);
        // Shows the text and exits (with an error for arguments it does not know).
        parser.process(terminal);
        return 0;
    }

    QApplication application(argc, argv);
    const quorvel::UserLanguage language;
    describeApplication();
    QApplication::setDesktopFileName(QString::fromUtf8(quorvel::config::appIdentifier));

    QCommandLineParser parser;
    describeArguments(parser);
    parser.process(application);

    quorvel::setLogDefault(parser.isSet(verboseOption) ? quorvel::LogDefault::verbose : quorvel::LogDefault::usual);
    QList<QUrl> locations;
    for (const QString& argument : parser.positionalArguments()) {
        locations.append(locationFromArgument(argument));
    }
    // Before the application exists, so a start that hands over its files scans and stores nothing.
    quorvel::SingleInstance instance(QDBusConnection::sessionBus());
    if (!parser.isSet(newInstanceOption)
        && instance.claimOrHandOver(locations) == quorvel::SingleInstance::Outcome::handedOver) {
        return 0;
    }

    quorvel::QuorvelApp app(quorvel::EngineServices::make(std::make_shared<quorvel::CategoryLogger>()),
        std::make_unique<quorvel::PreferencesStore>());
    app.answerLaterStarts(instance);
    app.mainWindow().show();
    app.openJobFiles(locations);
    return QApplication::exec();
}
