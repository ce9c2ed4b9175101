#include "values/CncFilename.h"

#include "base/TranslatedText.h"
#include "values/JobFile.h"
#include "values/UploadError.h"

namespace quorvel::CncFilename {

QByteArray uploadCommand(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (escaped.contains(QLatin1Char('/')) || escaped == QLatin1String(".") || escaped == QLatin1String("..")) {
        throw UploadError::rejected(translated("quorvel::CncFilename", "The filename contains a path separator."));
    }
    // The job file refused such a name already; this keeps a second command line off the wire
    // whatever the caller checked.
    if (!JobFile::isSafeName(escaped)) {
        throw UploadError::rejected(translated("quorvel::CncFilename", "The filename contains a control character."));
    }
    // The machine's command line splits at blanks and expands wildcards; these codes travel instead.
    escaped.replace(QLatin1Char(' '), QChar(0x01));
    escaped.replace(QLatin1Char('?'), QChar(0x02));
    escaped.replace(QLatin1Char('*'), QChar(0x03));
    escaped.replace(QLatin1Char('!'), QChar(0x04));
    escaped.replace(QLatin1Char('~'), QChar(0x05));
    return (QStringLiteral("upload ") + QLatin1String(remoteFolder) + escaped + QLatin1Char('\n')).toUtf8();
}

QString remotePath(const QString& name)
{
    return QLatin1String(remoteFolder) + name;
}

} // namespace quorvel::CncFilename
