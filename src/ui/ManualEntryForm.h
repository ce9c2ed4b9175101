#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace quorvel {

class AppModel;

// The foot of the sidebar: "Enter IP address", which opens a small form for a machine's name,
// address and port. Address and port stay as typed for as long as the window lives; the name is
// cleared by each add, and shows, while empty, the name the machine at the address will take.
class ManualEntryForm final : public QWidget {
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 2222;

    explicit ManualEntryForm(AppModel& model, QWidget* parent = nullptr);

    [[nodiscard]] bool isShowingEntry() const { return showingManualEntry_; }
    void setShowingEntry(bool showing);

    // The action of "Add".
    void addManualMachine();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAddButton();
    void updateNamePlaceholder();

    AppModel& model_;
    bool showingManualEntry_ = false;
    QPushButton* openButton_ = nullptr;
    QWidget* form_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* port_ = nullptr;
    QPushButton* add_ = nullptr;
};

} // namespace quorvel
