#include "values/JobFileError.h"

#include "base/EscapedText.h"

namespace quorvel {

JobFileError JobFileError::unsupportedExtension(QString extension)
{
    return {Kind::unsupportedExtension, std::move(extension)};
}

JobFileError JobFileError::notARegularFile()
{
    return {Kind::notARegularFile, QString()};
}

JobFileError JobFileError::unsafeName(QString name)
{
    return {Kind::unsafeName, std::move(name)};
}

QString JobFileError::errorDescription() const
{
    switch (kind_) {
    case Kind::unsupportedExtension:
        return QStringLiteral("The .") + detail_
            + QStringLiteral(" extension is not supported. Choose an .nc, .cnc or .gcode file.");
    case Kind::notARegularFile:
        return QStringLiteral("Please choose a regular file.");
    case Kind::unsafeName:
        return QStringLiteral("The name of the file \"") + escapedControlCharacters(detail_)
            + QStringLiteral("\" holds a control character, which the machine's upload command cannot carry. "
                             "Rename the file.");
    }
    return {};
}

} // namespace quorvel
