#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel::CncFilename {

// The folder on the machine's SD card that job files go to.
inline constexpr const char* remoteFolder = "/sd/gcodes/";

// "upload /sd/gcodes/<name>\n" in UTF-8, with blank ? * ! ~ replaced by the control characters
// 0x01 to 0x05, which the machine's command line turns back. Throws UploadError::rejected
// ("The filename contains a path separator.") for a name holding / or \, or "." and "..", and
// ("The filename contains a control character.") for one holding a character below U+0020 or U+007F.
[[nodiscard]] QByteArray uploadCommand(const QString& name);

// Where the file lands, as the user reads it: the folder and the name unchanged.
[[nodiscard]] QString remotePath(const QString& name);

} // namespace quorvel::CncFilename
