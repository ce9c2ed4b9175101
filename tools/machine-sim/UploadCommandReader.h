#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel::sim {

// The file name carried by an upload command "upload /sd/gcodes/NAME\n", with the machine's
// stand-ins U+0001...U+0005 turned back into blank ? * ! ~. Nothing for another command, and for
// a name that could leave the folder or is empty (path separators, "." and "..").
[[nodiscard]] std::optional<QString> fileNameFromUploadCommand(const QByteArray& command);

} // namespace quorvel::sim
