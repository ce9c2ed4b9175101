#pragma once

#include "values/JobFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <system_error>

namespace quorvel::testing {

// A temporary folder that job files are written into, for tests that read them back.
class JobFileFolder {
public:
    JobFileFolder() = default;
    JobFileFolder(const JobFileFolder&) = delete;
    JobFileFolder& operator=(const JobFileFolder&) = delete;
    // By bytes: QTemporaryDir cannot remove an entry whose name is not valid in the locale's
    // encoding, and some tests make such names on purpose.
    ~JobFileFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(path()).toStdString(), ignored);
    }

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
