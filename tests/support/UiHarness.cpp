/*
 * Builds what widget tests stand on: the application object, a temporary folder with a preferences
 * file and job files, a model over fake services, and views or a whole app on top. The application
 * has to exist before any widget, palette or font call here. Stores made by one workspace share a
 * single preferences file, which is how a setting written by a test reaches an app created later.
 */
#include "support/UiHarness.h"

#include "update/UpdateChecker.h"

#include <QFile>
#include <QUrl>

namespace quorvel::testing {

// QApplication keeps referring to argc and argv, so both must outlive the returned object. A
// platform already set in the environment is left alone.
std::unique_ptr<QApplication> offscreenApplication(int& argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return std::make_unique<QApplication>(argc, argv);
}

// makeStore() reads folder_, so the class must declare folder_ ahead of store_ for it to be
// initialised first.
Workspace::Workspace() : store_(makeStore())
{
    EXPECT_TRUE(folder_.isValid());
}

std::unique_ptr<PreferencesStore> Workspace::makeStore() const
{
    return std::make_unique<PreferencesStore>(folder_.filePath(QStringLiteral("preferences.ini")));
}

void Workspace::writeFile(const QString& name, qint64 size) const
{
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'G'));
}

JobFile Workspace::jobFile(const QString& name, qint64 size) const
{
    // The file is written and closed before the JobFile is made from its location.
    writeFile(name, size);
    return JobFile::fromLocation(QUrl::fromLocalFile(path(name)));
}

ModelHarness::ModelHarness()
{
    model = std::make_unique<AppModel>(services.make(), std::make_unique<AppPersistence>(workspace.store()));
}

std::unique_ptr<ContentView> shownContentView(AppModel& model)
{
    auto view = std::make_unique<ContentView>(model);
    view->resize(1000, 700);
    view->show();
    return view;
}

QPalette darkPalette()
{
    QPalette dark;
    const auto set
        = [&dark](QPalette::ColorRole role, const QColor& color) { dark.setColor(QPalette::All, role, color); };
    set(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    set(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    set(QPalette::Base, QColor(0x1f, 0x1f, 0x22));
    set(QPalette::AlternateBase, QColor(0x33, 0x33, 0x37));
    set(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    set(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    set(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
    set(QPalette::Highlight, QColor(0x1d, 0x4e, 0x89));
    set(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    set(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8e));
    set(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3e));
    set(QPalette::ToolTipText, QColor(0xe6, 0xe6, 0xe6));
    set(QPalette::Light, QColor(0x4a, 0x4a, 0x4e));
    set(QPalette::Midlight, QColor(0x40, 0x40, 0x44));
    set(QPalette::Mid, QColor(0x30, 0x30, 0x33));
    set(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    set(QPalette::Shadow, QColor(0x0a, 0x0a, 0x0a));
    set(QPalette::BrightText, QColor(0xff, 0x55, 0x55));
    set(QPalette::Link, QColor(0x6c, 0xa8, 0xff));
    // These must follow the calls above: `set` writes all colour groups, Disabled included, and
    // would overwrite them. WindowText thus ends as e6e6e6, but 808084 when disabled.
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x84));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x84));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x84));
    return dark;
}

// The current look is saved in the initialisers, before the body replaces it for the whole
// application. Nested objects must go in reverse order, or an inner look would be put back last.
ScopedLook::ScopedLook(const QPalette& palette, const QFont& font)
    : palette_(QApplication::palette()), font_(QApplication::font())
{
    QApplication::setPalette(palette);
    QApplication::setFont(font);
}

ScopedLook::~ScopedLook()
{
    QApplication::setPalette(palette_);
    QApplication::setFont(font_);
}

std::unique_ptr<QuorvelApp> quietApp(Workspace& workspace, const FakeServices& services)
{
    // Written before the app gets its own store over the same file, so that the app starts with
    // automatic checks off.
    workspace.store().setBool(QString::fromLatin1(UpdateChecker::automaticChecksKey), false);
    QuorvelApp::Options options;
    options.feedLocation = QUrl(QStringLiteral("http://127.0.0.1:9/vantoll/version.json"));
    options.openUrl = [](const QUrl&) {};
    return std::make_unique<QuorvelApp>(services.make(), workspace.makeStore(), options);
}

Machine machine(const QString& name, const QString& address, quint16 port, ConnectionStatus status)
{
    return Machine{name, std::nullopt, address, port, status};
}

} // namespace quorvel::testing
