#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quorvel {

// ADDRESS[:PORT] as typed on a command line, split at its first ":": a dotted-decimal IPv4
// address, then optionally a strict port (digits only, 1 to 65535). Each part is judged on its
// own so that a caller can say which one is wrong.
struct AddressAndPort {
    enum class Fault { none, address, port };

    QString address;                 // the text before the first ":", or all of it
    std::optional<QString> portText; // the text after the first ":", when there is one
    std::optional<quint16> port;     // read from portText; nothing without one or when it is wrong
    Fault fault = Fault::none;       // the first part that is wrong, address before port

    [[nodiscard]] static AddressAndPort read(const QString& text);
};

} // namespace quorvel
