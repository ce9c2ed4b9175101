/*
 * Answers each D-Bus call by emitting a signal on the owning SingleInstance, keeping no state of
 * its own.
 */
#include "app/ApplicationAdaptor.h"

#include "app/SingleInstance.h"

namespace quorvel {

// The instance is also the QObject parent, which deletes this adaptor.
ApplicationAdaptor::ApplicationAdaptor(SingleInstance* instance) : QDBusAbstractAdaptor(instance), instance_(instance)
{ }

void ApplicationAdaptor::Activate(const QVariantMap& /*platformData*/)
{
    emit instance_->activated();
}

void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap& /*platformData*/)
{
    QList<QUrl> locations;
    for (const QString& uri : uris) {
        // An unparsable string still adds an invalid QUrl, so receivers get one entry per uri, in
        // order.
        locations.append(QUrl(uri));
    }
    emit instance_->filesHandedOver(locations);
}

void ApplicationAdaptor::ActivateAction(
    const QString& /*name*/, const QVariantList& /*parameter*/, const QVariantMap& /*platformData*/)
{
    // Whatever the action's name, it counts as a plain activation.
    emit instance_->activated();
}

} // namespace quorvel
