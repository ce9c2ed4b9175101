/*
 * Takes the file name out of an upload command and accepts it only if it can serve as a plain name
 * inside one folder.
 */
#include "UploadCommandReader.h"

#include "values/CncFilename.h"

#include <array>

namespace quorvel::sim {

std::optional<QString> fileNameFromUploadCommand(const QByteArray& command)
{
    static const QByteArray prefix = QByteArrayLiteral("upload ") + CncFilename::remoteFolder;
    if (!command.startsWith(prefix) || !command.endsWith('\n')) {
        return std::nullopt;
    }
    const QByteArray encodedName = command.mid(prefix.size(), command.size() - prefix.size() - 1);
    QString name = QString::fromUtf8(encodedName);
    // Invalid UTF-8 decodes to replacement characters, so encoding it again gives different bytes.
    if (name.toUtf8() != encodedName) {
        return std::nullopt;
    }
    static constexpr std::array<char16_t, 5> originals = {u' ', u'?', u'*', u'!', u'~'};
    for (std::size_t index = 0; index < originals.size(); ++index) {
        name.replace(QChar(static_cast<char16_t>(index + 1)), QChar(originals[index]));
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QChar(0))) {
        return std::nullopt;
    }
    return name;
}

} // namespace quorvel::sim
