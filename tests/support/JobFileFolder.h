#pragma once

#include "values/JobFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace quorvel::testing {

// A temporary folder that job files are written into, for tests that read them back.
class JobFileFolder {
public:
    [[nodiscard]] QString path() const { return directory_.path(); }
    [[nodiscard]] QString filePath(const QString& name) const { return directory_.filePath(name); }

    // Writes `contents` under `name` and describes the file without a modification time.
    JobFile write(const QString& name, const QByteArray& contents) const
    {
        const QString path = filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return JobFile{QUrl::fromLocalFile(path), contents.size(), std::nullopt};
    }

private:
    QTemporaryDir directory_;
};

} // namespace quorvel::testing
