#include "app/UIThreadDelivery.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quorvel {

UIThreadDelivery::UIThreadDelivery(std::shared_ptr<void> operationToken)
    : state_(std::make_shared<State>()), operationToken_(std::move(operationToken))
{ }

void UIThreadDelivery::stop()
{
    state_->stopped = true;
}

void UIThreadDelivery::post(const std::shared_ptr<State>& state, std::function<void()> call)
{
    // The application object lives as long as the program's UI, unlike any window or model that
    // might be destroyed while the network thread posts to it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, call = std::move(call)] {
            if (!state->stopped) {
                call();
            }
        },
        Qt::QueuedConnection);
}

} // namespace quorvel
