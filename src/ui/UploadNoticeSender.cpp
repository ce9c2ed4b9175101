/*
 * Turns the model's signal that uploads ended into a desktop notice, if uploadNotice makes one
 * from the outcome, the window's focus and the user's setting.
 */
#include "ui/UploadNoticeSender.h"

#include "core/AppModel.h"
#include "values/UploadNotifying.h"

#include <QWidget>

namespace quorvel {

UploadNoticeSender::UploadNoticeSender(
    AppModel& model, QWidget& window, std::shared_ptr<UploadNotifying> notifier, QObject* parent)
    : QObject(parent), model_(model), window_(window), notifier_(std::move(notifier))
{
    connect(&model_, &AppModel::uploadsEnded, this, &UploadNoticeSender::uploadsEnded);
}

void UploadNoticeSender::uploadsEnded(const UploadOutcome& outcome)
{
    const std::optional<UploadNotice> notice
        = uploadNotice(outcome, window_.isActiveWindow(), model_.persistence().notifyWhenUploadsEnd());
    // A null notifier is allowed: nothing is shown then.
    if (notice && notifier_) {
        notifier_->show(*notice);
    }
}

} // namespace quorvel
