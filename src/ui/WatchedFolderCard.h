#pragma once

#include "ui/CardBox.h"

#include <QString>

class QLabel;

namespace quorvel {

class AppModel;
class ElidedLabel;

// The watched folder while its switch is on: "Watching ~/cam-out → Mill 1", its machine's status
// (or "Waiting for Mill 1", or that the folder cannot be read), the last file taken from it, how
// many files wait, and the line about a file skipped or sent again (also on the transfer card
// while that is on show). Hidden while nothing is watched.
class WatchedFolderCard final : public CardBox {
    Q_OBJECT

public:
    explicit WatchedFolderCard(AppModel& model, QWidget* parent = nullptr);

    // The folder with the home folder written as "~".
    [[nodiscard]] static QString shortFolderName(const QString& folder);

private:
    void refresh();

    AppModel& model_;
    ElidedLabel* heading_ = nullptr;
    QLabel* status_ = nullptr;
    ElidedLabel* lastFile_ = nullptr;
    QLabel* note_ = nullptr;
};

} // namespace quorvel
