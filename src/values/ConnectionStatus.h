#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// What the application currently believes about a machine.
enum class ConnectionStatus { discovered, connecting, connected, busy, unavailable };

// The stored text value: "discovered", "connecting", "connected", "busy", "unavailable".
[[nodiscard]] QString connectionStatusText(ConnectionStatus status);
// Exact comparison with the text values; anything else is no status.
[[nodiscard]] std::optional<ConnectionStatus> connectionStatusFromText(const QString& text);

} // namespace quorvel
