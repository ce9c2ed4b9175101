#pragma once

#include "values/TransferProgress.h"

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvel {

class AppModel;
class ElidedLabel;
class WrappingLabel;

// What shows one transfer's progress: its title, percentage, bar, amounts and rate, named
// prefix + "Title", "Percent", "Bar", "Amounts" and "Rate".
struct ProgressWidgets {
    [[nodiscard]] static ProgressWidgets make(const QString& prefix);
    // The bar is red for a failure and green once complete; the rate shows only when asked.
    void show(const TransferProgress& progress, const QString& titleText, bool failed, bool showRate) const;
    // The amounts at the leading end, the rate at the trailing end, for buttons to follow.
    [[nodiscard]] QHBoxLayout* makeFooter() const;

    QLabel* title = nullptr;
    QLabel* percent = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* amounts = nullptr;
    QLabel* rate = nullptr;
};

// One machine's transfer on the transfer card when the files go to several machines: its name,
// phase or end, which file of how many, percentage, bar, amounts, rate, its own "Cancel", and
// the account of a transfer that ended before all its files arrived.
class TransferRow final : public QWidget {
    Q_OBJECT

public:
    TransferRow(AppModel& model, qsizetype index, QWidget* parent = nullptr);

    void refresh();

private:
    AppModel& model_;
    qsizetype index_;
    ElidedLabel* machine_ = nullptr;
    QLabel* position_ = nullptr;
    ProgressWidgets progress_;
    QPushButton* cancel_ = nullptr;
    WrappingLabel* account_ = nullptr;
};

// The destructive look of a "Cancel" button.
void makeDestructive(QPushButton& button);

} // namespace quorvel
