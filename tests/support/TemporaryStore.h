#pragma once

#include "core/PreferencesStore.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace quorvel::testing {

// A preferences file under a temporary folder; open() makes a fresh store object over it, as a
// restarted program would.
class TemporaryStore {
public:
    [[nodiscard]] QString path() const { return folder_.filePath(QStringLiteral("preferences.ini")); }
    [[nodiscard]] std::unique_ptr<PreferencesStore> open() const { return std::make_unique<PreferencesStore>(path()); }

    // Replaces the file's content, as damage on disk or another program would.
    void writeFile(const QByteArray& content) const
    {
        QFile file(path());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(content);
        }
    }

    [[nodiscard]] QByteArray readFile() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir folder_;
};

} // namespace quorvel::testing
