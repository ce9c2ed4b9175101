/*
 * Sends a notice as one asynchronous D-Bus call and, if asked, reports whether the service
 * accepted it. Without a bus connection the callback runs inside notify() itself; otherwise it
 * runs later from the event loop, so callers must cope with both.
 */
#include "desktop/DesktopNotifier.h"

#include "QuorvelConfig.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

namespace quorvel {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, Timings timings) : bus_(std::move(bus)), timings_(timings) { }

void DesktopNotifier::notify(const QString& summary, const QString& body, Delivered delivered) const
{
    if (!bus_.isConnected()) {
        if (delivered) {
            delivered(false);
        }
        return;
    }
    const QString appIdentifier = QString::fromLatin1(config::appIdentifier);
    // The service name is passed twice because the interface is called the same.
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, QStringLiteral("Notify"));
    // The order and the C++ types form the D-Bus signature: the casts give the unsigned id and the
    // signed timeout that Notify expects.
    call << QStringLiteral("Quorvel")        // app_name
         << uint(0)                          // replaces_id: a new notice
         << appIdentifier                    // app_icon: the installed icon carries the identifier's name
         << summary << body << QStringList() // actions
         << QVariantMap{{QStringLiteral("desktop-entry"), appIdentifier}} // hints
         << int(-1);                                                      // expire_timeout: the server's default
    const QDBusPendingCall pending = bus_.asyncCall(call, int(timings_.replyTimeout.count()));
    if (!delivered) {
        return;
    }
    // Has no parent and deletes itself after the answer. The lambda holds only the callback, so
    // the notifier may be gone by then. A timeout or an absent service arrives as an error too.
    auto* watcher = new QDBusPendingCallWatcher(pending);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
        [delivered = std::move(delivered)](QDBusPendingCallWatcher* finished) {
            delivered(!finished->isError());
            finished->deleteLater();
        });
}

} // namespace quorvel
