#pragma once

#include "values/UploadNotifying.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <functional>

namespace quorvel {

struct DesktopNotifierTimings {
    // How long the bus keeps a call waiting for the notification service's answer.
    std::chrono::milliseconds replyTimeout{3000};
};

// Shows desktop notifications through the freedesktop notification service on the session bus.
// Never waits for the service: without a bus or a service a notice is simply not shown.
class DesktopNotifier final : public UploadNotifying {
public:
    using Timings = DesktopNotifierTimings;

    // Called once per notice on the thread that sent it (from its event loop, or at once when
    // there is no bus): whether the service took the notice.
    using Delivered = std::function<void(bool shown)>;

    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), Timings timings = {});

    // app_name "Quorvel", the icon of the application identifier. Returns at once.
    void notify(const QString& summary, const QString& body, Delivered delivered = {}) const;
    void show(const UploadNotice& notice) override { notify(notice.summary, notice.body); }

private:
    QDBusConnection bus_;
    Timings timings_;
};

} // namespace quorvel
