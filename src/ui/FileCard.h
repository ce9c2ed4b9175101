#pragma once

#include "ui/CardBox.h"

class QLabel;
class QPushButton;

namespace quorvel {

class AppModel;
class ElidedLabel;
class ToolpathPicture;

// The chosen job file (or a button to choose one), with a thumbnail of its toolpath once it has
// been read, and "Review Upload".
class FileCard final : public CardBox {
    Q_OBJECT

public:
    explicit FileCard(AppModel& model, QWidget* parent = nullptr);

signals:
    // The user wants the open-file panel.
    void chooseFileRequested();

private:
    void refresh();

    AppModel& model_;
    QPushButton* chooseButton_ = nullptr;
    QWidget* fileRow_ = nullptr;
    QWidget* fileIcon_ = nullptr;
    ToolpathPicture* thumbnail_ = nullptr;
    ElidedLabel* fileName_ = nullptr;
    QLabel* fileSize_ = nullptr;
    QPushButton* reviewButton_ = nullptr;
};

} // namespace quorvel
