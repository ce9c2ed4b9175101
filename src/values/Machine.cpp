#include "values/Machine.h"

#include "base/JsonInteger.h"

#include <QHashFunctions>
#include <QJsonValue>

namespace quorvel {

namespace {

std::optional<QString> stringMember(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue member = object.value(key);
    if (!member.isString()) {
        return std::nullopt;
    }
    return member.toString();
}

} // namespace

QString Machine::id() const
{
    return ipAddress + u':' + QString::number(port);
}

QJsonObject Machine::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1StringView("name"), name);
    if (model) {
        object.insert(QLatin1StringView("model"), *model);
    }
    object.insert(QLatin1StringView("ipAddress"), ipAddress);
    object.insert(QLatin1StringView("port"), int(port));
    object.insert(QLatin1StringView("status"), connectionStatusText(status));
    return object;
}

std::optional<Machine> Machine::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto name = stringMember(object, QLatin1StringView("name"));
    const auto ipAddress = stringMember(object, QLatin1StringView("ipAddress"));
    const auto port = jsonInteger(object.value(QLatin1StringView("port")), 0, 65535);
    const auto statusText = stringMember(object, QLatin1StringView("status"));
    const auto status = statusText ? connectionStatusFromText(*statusText) : std::nullopt;
    if (!name || !ipAddress || !port || !status) {
        return std::nullopt;
    }
    std::optional<QString> model;
    const QJsonValue modelMember = object.value(QLatin1StringView("model"));
    if (modelMember.isString()) {
        model = modelMember.toString();
    } else if (!modelMember.isUndefined() && !modelMember.isNull()) {
        return std::nullopt;
    }
    return Machine{.name = *name, .model = model, .ipAddress = *ipAddress, .port = quint16(*port), .status = *status};
}

size_t qHash(const Machine& machine, size_t seed) noexcept
{
    return qHashMulti(seed, machine.name, machine.model.has_value(), machine.model.value_or(QString()),
        machine.ipAddress, machine.port, int(machine.status));
}

} // namespace quorvel
