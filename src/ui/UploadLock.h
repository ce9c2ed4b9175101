#pragma once

#include "core/UploadTexts.h"

#include <QString>

class QWidget;

namespace quorvel {

class AppModel;

// While an upload runs, the controls that would change its machine or file are disabled, and
// their tool tip says why; afterwards they return to what they were.
inline constexpr const char* uploadLockToolTip = UploadTexts::uploadLockSource;
// uploadLockToolTip in the user's language.
[[nodiscard]] QString uploadLockText();

// Keeps widget disabled for as long as model.isUploading() is true (for the widget's lifetime).
void lockDuringUpload(AppModel& model, QWidget& widget);

} // namespace quorvel
