/*
 * Maps each connection status to its stored text and back. The texts are spelled only in the
 * switch; the reverse lookup tries each listed status against it, so the two directions cannot
 * disagree.
 */
#include "values/ConnectionStatus.h"

#include <array>

namespace quorvel {

namespace {

// A status left out here could still be written as text but would not be read back.
constexpr std::array allStatuses{ConnectionStatus::discovered, ConnectionStatus::connecting,
    ConnectionStatus::connected, ConnectionStatus::busy, ConnectionStatus::unavailable};

} // namespace

QString connectionStatusText(ConnectionStatus status)
{
    switch (status) {
    case ConnectionStatus::discovered:
        return QStringLiteral("discovered");
    case ConnectionStatus::connecting:
        return QStringLiteral("connecting");
    case ConnectionStatus::connected:
        return QStringLiteral("connected");
    case ConnectionStatus::busy:
        return QStringLiteral("busy");
    case ConnectionStatus::unavailable:
        return QStringLiteral("unavailable");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

std::optional<ConnectionStatus> connectionStatusFromText(const QString& text)
{
    for (const ConnectionStatus status : allStatuses) {
        if (connectionStatusText(status) == text) {
            return status;
        }
    }
    return std::nullopt;
}

} // namespace quorvel
