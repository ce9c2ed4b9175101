#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace quorvel {

// Rows on the confirmation sheet (its destinations, its files): as tall as all of them need at
// the sheet's width, so that the sheet grows with them; it scrolls only when the sheet has
// reached the height of the screen.
class SheetList : public QScrollArea {
    Q_OBJECT

public:
    explicit SheetList(QWidget* parent = nullptr);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    // One row's room: a sheet held by the screen gives the others by scrolling.
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void addRow(QWidget* row);
    // The rows changed their height (a warning came or went).
    void rowsChanged();

private:
    QVBoxLayout* rows_ = nullptr;
    QWidget* firstRow_ = nullptr;
};

} // namespace quorvel
