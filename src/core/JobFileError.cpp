/*
 * Builds the errors for a refused job file and words them for the user. Only the extension error
 * carries text, without its dot: "stl" becomes "The .stl extension is not supported."
 */
#include "core/JobFileError.h"

namespace quorvel {

JobFileError JobFileError::unsupportedExtension(QString extension)
{
    return {Kind::unsupportedExtension, std::move(extension)};
}

JobFileError JobFileError::notARegularFile()
{
    return {Kind::notARegularFile, QString()};
}

QString JobFileError::errorDescription() const
{
    switch (kind_) {
    case Kind::unsupportedExtension:
        return QStringLiteral("The .") + extension_
            + QStringLiteral(" extension is not supported. Choose an .nc, .cnc or .gcode file.");
    case Kind::notARegularFile:
        return QStringLiteral("Please choose a regular file.");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace quorvel
