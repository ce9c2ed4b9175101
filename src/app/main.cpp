// The desktop program: the application with the real services, and a job file from the command
// line ("Open with Quorvel").
#include "QuorvelConfig.h"
#include "app/EngineServices.h"
#include "app/UserLanguage.h"
#include "base/Logger.h"
#include "core/PreferencesStore.h"
#include "ui/MainWindow.h"
#include "ui/QuorvelApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QUrl>

#include <cstring>
#include <memory>

namespace {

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
    //: The name of the argument in --help ("[file]" is how it is written in the usage line).
    parser.addPositionalArgument(QCoreApplication::translate("quorvel::main", "file"),
        QCoreApplication::translate("quorvel::main", "A job file (.nc, .cnc, .gcode) to choose."),
        QCoreApplication::translate("quorvel::main", "[file]"));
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

    quorvel::QuorvelApp app(quorvel::EngineServices::make(std::make_shared<quorvel::SystemLogger>()),
        std::make_unique<quorvel::PreferencesStore>());
    app.mainWindow().show();
    if (const QStringList files = parser.positionalArguments(); !files.isEmpty()) {
        app.openJobFile(locationFromArgument(files.front()));
    }
    return QApplication::exec();
}
