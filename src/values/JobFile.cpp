/*
 * Builds job files from the disk or from stored JSON, and decides which file names count as job
 * files. Reading from the disk takes the attributes first and then checks the name, throwing at
 * the first rule broken; the later recheck runs that same path and reports a throw as false.
 * Reading from JSON looks at neither the disk nor the name rules, so a restored file may be gone
 * or changed by then.
 */
#include "values/JobFile.h"

#include "base/FileSystemError.h"
#include "base/JsonInteger.h"
#include "values/JobFileError.h"
#include "values/ReferenceDate.h"

#include <QFile>
#include <QHashFunctions>
#include <QJsonValue>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace quorvel {

namespace {

struct FileAttributes {
    qint64 size;
    QDateTime modifiedAt;
    bool isRegularFile;
};

// One stat(2) call, so that the three attributes describe the same moment of the file.
FileAttributes readAttributes(const QString& path)
{
    struct stat status { };
    // stat follows symbolic links, so a link to a regular file passes with the size and time of
    // its target.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        // Copied at once, because the calls that build the message may change errno.
        const int error = errno;
        throw FileSystemError(QString::fromStdString(std::generic_category().message(error)));
    }
    // The nanoseconds are cut to whole milliseconds: 12 s and 345,678,901 ns give 12345.
    const qint64 msecs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1'000'000;
    return FileAttributes{
        .size = qint64(status.st_size),
        .modifiedAt = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC),
        .isRegularFile = S_ISREG(status.st_mode),
    };
}

QString lowerCasedExtension(const QString& fileName)
{
    // Only the last dot counts: "part.v2.NC" gives "nc", while "part" and "part." both give an
    // empty extension, which is not accepted.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.sliced(dot + 1).toLower();
}

} // namespace

JobFile JobFile::fromLocation(const QUrl& location)
{
    const FileAttributes attributes = readAttributes(location.toLocalFile());
    if (!attributes.isRegularFile) {
        throw JobFileError::notARegularFile();
    }
    validateName(location.fileName(QUrl::FullyDecoded));
    std::optional<QDateTime> modifiedAt;
    if (attributes.modifiedAt.isValid()) {
        modifiedAt = attributes.modifiedAt;
    }
    return JobFile{.url = location, .size = attributes.size, .modifiedAt = modifiedAt};
}

bool JobFile::isSafeName(const QString& fileName)
{
    // Line feed is among the refused characters; it ends the upload command, so a name holding one
    // would split that command in two.
    return std::none_of(fileName.begin(), fileName.end(),
        [](QChar character) { return character.unicode() < 0x20 || character.unicode() == 0x7F; });
}

void JobFile::validateName(const QString& fileName)
{
    QString extension = lowerCasedExtension(fileName);
    if (!acceptedExtensions().contains(extension)) {
        throw JobFileError::unsupportedExtension(std::move(extension));
    }
    if (!isSafeName(fileName)) {
        throw JobFileError::unsafeName(fileName);
    }
}

bool JobFile::isStillAJobFile() const
{
    // The freshly read attributes are dropped, so a file whose size or time has changed still
    // counts.
    try {
        (void)fromLocation(url);
        return true;
    } catch (const QuorvelError&) {
        return false;
    }
}

const QSet<QString>& JobFile::acceptedExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("nc"), QStringLiteral("cnc"), QStringLiteral("gcode")};
    return extensions;
}

bool JobFile::hasAcceptedExtension(const QString& fileName)
{
    return acceptedExtensions().contains(lowerCasedExtension(fileName));
}

QString JobFile::id() const
{
    return url.path(QUrl::FullyDecoded);
}

QString JobFile::fileName() const
{
    return url.fileName(QUrl::FullyDecoded);
}

QJsonObject JobFile::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1StringView("url"), url.toString(QUrl::FullyEncoded));
    object.insert(QLatin1StringView("size"), size);
    if (modifiedAt) {
        object.insert(QLatin1StringView("modifiedAt"), secondsSinceReferenceDate(*modifiedAt));
    }
    return object;
}

std::optional<JobFile> JobFile::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue urlMember = object.value(QLatin1StringView("url"));
    if (!urlMember.isString()) {
        return std::nullopt;
    }
    // Strict mode makes a malformed address invalid, where the default mode would try to repair
    // it.
    const QUrl url(urlMember.toString(), QUrl::StrictMode);
    const auto size = jsonInteger(object.value(QLatin1StringView("size")));
    if (!url.isValid() || url.isEmpty() || !size) {
        return std::nullopt;
    }
    std::optional<QDateTime> modifiedAt;
    const QJsonValue timeMember = object.value(QLatin1StringView("modifiedAt"));
    // An absent or null time means the time is unknown; a member of another type, or a number that
    // gives no date, refuses the whole file.
    if (timeMember.isDouble()) {
        modifiedAt = dateFromReferenceSeconds(timeMember.toDouble());
        if (!modifiedAt) {
            return std::nullopt;
        }
    } else if (!timeMember.isUndefined() && !timeMember.isNull()) {
        return std::nullopt;
    }
    return JobFile{.url = url, .size = *size, .modifiedAt = modifiedAt};
}

size_t qHash(const JobFile& file, size_t seed) noexcept
{
    // The flag keeps a missing time apart from a present but null one, which value_or alone would
    // hash alike.
    return qHashMulti(seed, file.url, file.size, file.modifiedAt.has_value(), file.modifiedAt.value_or(QDateTime()));
}

} // namespace quorvel
