// The desktop program: the application with the real services, and a job file from the command
// line ("Open with Quorvel").
#include "QuorvelConfig.h"
#include "app/EngineServices.h"
#include "base/Logger.h"
#include "core/PreferencesStore.h"
#include "ui/MainWindow.h"
#include "ui/QuorvelApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QUrl>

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

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QString::fromUtf8(quorvel::config::version));
    QApplication::setDesktopFileName(QString::fromUtf8(quorvel::config::appIdentifier));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sends CNC job files to CNC machines."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("file"), QStringLiteral("A job file (.nc, .cnc, .gcode) to choose."), QStringLiteral("[file]"));
    parser.process(application);

    quorvel::QuorvelApp app(quorvel::EngineServices::make(std::make_shared<quorvel::SystemLogger>()),
        std::make_unique<quorvel::PreferencesStore>());
    app.mainWindow().show();
    if (const QStringList files = parser.positionalArguments(); !files.isEmpty()) {
        app.openJobFile(locationFromArgument(files.front()));
    }
    return QApplication::exec();
}
