#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace quorvel {

// A validated G-code job file: where it lies, and its size and time when it was chosen.
struct JobFile {
    QUrl url;
    qint64 size = 0;
    std::optional<QDateTime> modifiedAt;

    // Validates a location: regular file first, then the extension (any letter case), then the
    // name. Throws JobFileError, or FileSystemError when the attributes cannot be read.
    [[nodiscard]] static JobFile fromLocation(const QUrl& location);

    // The tests of fromLocation that look at the name only: the extension, then the characters.
    // Throws JobFileError.
    static void validateName(const QString& fileName);
    // False when the name holds a character below U+0020 or U+007F: a line feed would end the
    // machine's command line early, and U+0001...U+0005 stand in for blank ? * ! ~ in the upload
    // command, so the machine would store the file under another name.
    [[nodiscard]] static bool isSafeName(const QString& fileName);

    // True when the location still holds a job file that fromLocation accepts.
    [[nodiscard]] bool isStillAJobFile() const;

    // "nc", "cnc", "gcode".
    [[nodiscard]] static const QSet<QString>& acceptedExtensions();
    // Whether the name ends in one of the accepted extensions, in any letter case.
    [[nodiscard]] static bool hasAcceptedExtension(const QString& fileName);

    // The decoded file-system path of url.
    [[nodiscard]] QString id() const;
    // The last path component of url.
    [[nodiscard]] QString fileName() const;

    // "url" (file:///percent-encoded/path), "size", and "modifiedAt" only when present.
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static std::optional<JobFile> fromJson(const QJsonValue& value);

    bool operator==(const JobFile&) const = default;
};

[[nodiscard]] size_t qHash(const JobFile& file, size_t seed = 0) noexcept;

} // namespace quorvel
