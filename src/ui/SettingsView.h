#pragma once

#include <QWidget>

class QCheckBox;

namespace quorvel {

class PreferencesStore;

// The Settings window: whether the update feed is asked at launch, written to the store at once.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* automaticUpdateChecksKey = "automaticUpdateChecks";

    // The store must outlive the view.
    explicit SettingsView(PreferencesStore& defaults, QWidget* parent = nullptr);

    // The stored setting; true when nothing (or no Boolean) is stored.
    [[nodiscard]] bool automaticUpdateChecks() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    PreferencesStore& defaults_;
    QCheckBox* toggle_ = nullptr;
};

} // namespace quorvel
