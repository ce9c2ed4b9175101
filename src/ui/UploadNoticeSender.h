#pragma once

#include "values/UploadNotice.h"

#include <QObject>

#include <memory>

class QWidget;

namespace quorvel {

class AppModel;
class UploadNotifying;

// Tells the desktop when an upload or a batch ends while the main window is not the active
// window, unless the user turned notices off in Settings.
class UploadNoticeSender final : public QObject {
    Q_OBJECT

public:
    // The model and the window must outlive the sender.
    UploadNoticeSender(
        AppModel& model, QWidget& window, std::shared_ptr<UploadNotifying> notifier, QObject* parent = nullptr);

private:
    void uploadsEnded(const UploadOutcome& outcome);

    AppModel& model_;
    QWidget& window_;
    std::shared_ptr<UploadNotifying> notifier_;
};

} // namespace quorvel
