#include "values/JobFileError.h"

#include "base/EscapedText.h"
#include "base/TranslatedText.h"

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
        //: %1 is the file's extension, without its dot.
        return translated(
            "quorvel::JobFileError", "The .%1 extension is not supported. Choose an .nc, .cnc or .gcode file.")
            .arg(detail_);
    case Kind::notARegularFile:
        return translated("quorvel::JobFileError", "Please choose a regular file.");
    case Kind::unsafeName:
        //: %1 is the file's name, its control characters written as escapes.
        return translated("quorvel::JobFileError",
            "The name of the file \"%1\" holds a control character, which the machine's upload command cannot "
            "carry. Rename the file.")
            .arg(escapedControlCharacters(detail_));
    }
    return {};
}

} // namespace quorvel
