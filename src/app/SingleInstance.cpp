/*
 * Decides whether this process runs as the owner of the bus name, hands its files to the owner, or
 * runs alone. claimOrHandOver exports the object, tries to take the name and, if another process
 * has it, withdraws the object and calls the owner instead. Failures along the way end in alone,
 * so the program still starts.
 */
#include "app/SingleInstance.h"

#include "app/ApplicationAdaptor.h"

#include "QuorvelConfig.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace quorvel {

namespace {

const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
// A running program that does not answer within this is taken as gone.
constexpr int handOverTimeoutMilliseconds = 10'000;

} // namespace

SingleInstance::SingleInstance(QDBusConnection bus) : bus_(std::move(bus))
{
    // Owned by this object as its child; it must exist before registerObject, which exports the
    // adaptors.
    new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance()
{
    // Set only for the owner, so other outcomes leave nothing to withdraw here.
    if (registered_) {
        bus_.unregisterObject(objectPath());
        bus_.unregisterService(serviceName());
    }
}

QString SingleInstance::serviceName()
{
    return QString::fromUtf8(config::appIdentifier);
}

QString SingleInstance::objectPath()
{
    // As the freedesktop convention derives it: dots become slashes, dashes underscores.
    QString path = QLatin1Char('/') + serviceName();
    // For example, a name "a.b-c" gives the path "/a/b_c".
    path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

SingleInstance::Outcome SingleInstance::claimOrHandOver(const QList<QUrl>& locations)
{
    if (!bus_.isConnected() || bus_.interface() == nullptr) {
        return Outcome::alone;
    }
    // The object first: a call may come the moment the name is ours.
    if (!bus_.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors)) {
        return Outcome::alone;
    }
    // Without queueing, a name already taken is refused at once, and this process does not inherit
    // it later.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claim = bus_.interface()->registerService(
        serviceName(), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (claim.isValid() && claim.value() == QDBusConnectionInterface::ServiceRegistered) {
        registered_ = true;
        return Outcome::owner;
    }
    bus_.unregisterObject(objectPath());
    if (!claim.isValid()) {
        return Outcome::alone;
    }

    QStringList uris;
    for (const QUrl& location : locations) {
        // Percent-encoded, so a space in a file name travels as %20.
        uris.append(location.toString(QUrl::FullyEncoded));
    }
    // Activate takes only the platform data, Open the URIs before it; the data is an empty map in
    // both.
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), objectPath(), applicationInterface,
        uris.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (uris.isEmpty()) {
        call.setArguments({QVariantMap{}});
    } else {
        call.setArguments({uris, QVariantMap{}});
    }
    const QDBusMessage answer = bus_.call(call, QDBus::Block, handOverTimeoutMilliseconds);
    // An error reply or a timeout counts as no answer, and this process then runs itself.
    return answer.type() == QDBusMessage::ReplyMessage ? Outcome::handedOver : Outcome::alone;
}

} // namespace quorvel
