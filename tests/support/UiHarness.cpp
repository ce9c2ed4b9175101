#include "support/UiHarness.h"

#include <QFile>
#include <QUrl>

namespace quorvel::testing {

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
    writeFile(name, size);
    return JobFile::fromLocation(QUrl::fromLocalFile(path(name)));
}

ModelHarness::ModelHarness()
{
    EngineServices taken = services.make();
    model = std::make_unique<AppModel>(std::move(taken.discoverer), std::move(taken.connector),
        std::move(taken.makeUploader), std::make_unique<AppPersistence>(workspace.store()));
}

Machine machine(const QString& name, const QString& address, quint16 port, ConnectionStatus status)
{
    return Machine{name, std::nullopt, address, port, status};
}

} // namespace quorvel::testing
