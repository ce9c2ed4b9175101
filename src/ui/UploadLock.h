#pragma once

#include <QString>

class QWidget;

namespace quorvel {

class AppModel;

// While an upload runs, the controls that would change its machine or file are disabled, and
// their tool tip says why; afterwards they return to what they were.
inline constexpr const char* uploadLockToolTip
    = QT_TRANSLATE_NOOP("quorvel::UploadLock", "An upload is running. Wait for it to end or cancel it first.");
// uploadLockToolTip in the user's language.
[[nodiscard]] QString uploadLockText();

// Keeps widget disabled for as long as model.isUploading() is true (for the widget's lifetime).
void lockDuringUpload(AppModel& model, QWidget& widget);

} // namespace quorvel
