#pragma once

#include "values/ConnectionStatus.h"

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace quorvel {

// A CNC machine on the network. A plain value: all five fields take part in equality.
struct Machine {
    QString name;
    std::optional<QString> model;
    QString ipAddress;
    quint16 port = 0;
    ConnectionStatus status = ConnectionStatus::discovered;

    // Identity: address, ":" and port in decimal. Name, model and status take no part.
    [[nodiscard]] QString id() const;

    // Stored form: name, model (only when present), ipAddress, port, status.
    [[nodiscard]] QJsonObject toJson() const;
    // Nothing when a required member is missing, null or of the wrong type, the port does not
    // fit 16 bits, or the status is none of the five texts. Unknown members are ignored.
    [[nodiscard]] static std::optional<Machine> fromJson(const QJsonValue& value);

    bool operator==(const Machine&) const = default;
};

[[nodiscard]] size_t qHash(const Machine& machine, size_t seed = 0) noexcept;

} // namespace quorvel

template <> struct std::hash<quorvel::Machine> {
    size_t operator()(const quorvel::Machine& machine) const noexcept { return quorvel::qHash(machine); }
};
