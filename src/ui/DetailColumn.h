#pragma once

#include <QScrollArea>

namespace quorvel {

class AppModel;
class FileCard;
class TransferCard;

// The right column: heading, safety banner and the four cards, scrolling, at most 820 wide and
// centred in a wider window.
class DetailColumn final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int maximumContentWidth = 820;

    explicit DetailColumn(AppModel& model, QWidget* parent = nullptr);

    [[nodiscard]] FileCard& fileCard() { return *fileCard_; }
    [[nodiscard]] TransferCard& transferCard() { return *transferCard_; }

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void updateTransferCard();

    AppModel& model_;
    FileCard* fileCard_ = nullptr;
    TransferCard* transferCard_ = nullptr;
};

} // namespace quorvel
