/*
 * Disables a widget and swaps its tool tip while the model is uploading, keeping the widget's own
 * tool tip in a dynamic property on it until the upload ends.
 */
#include "ui/UploadLock.h"

#include "core/AppModel.h"

#include <QWidget>

namespace quorvel {

namespace {

constexpr const char* ownToolTipProperty = "toolTipBeforeUpload";

void apply(const AppModel& model, QWidget& widget)
{
    const bool locked = model.isUploading();
    const bool wasLocked = widget.property(ownToolTipProperty).isValid();
    // Swapping on a change of state alone keeps a repeated signal from storing the lock text as
    // the widget's own.
    if (locked && !wasLocked) {
        widget.setProperty(ownToolTipProperty, widget.toolTip());
        widget.setToolTip(uploadLockText());
    } else if (!locked && wasLocked) {
        widget.setToolTip(widget.property(ownToolTipProperty).toString());
        widget.setProperty(ownToolTipProperty, QVariant());
    }
    widget.setEnabled(!locked);
}

} // namespace

QString uploadLockText()
{
    return UploadTexts::uploadLock();
}

void lockDuringUpload(AppModel& model, QWidget& widget)
{
    QObject::connect(&model, &AppModel::isUploadingChanged, &widget, [&model, &widget] { apply(model, widget); });
    apply(model, widget);
}

} // namespace quorvel
