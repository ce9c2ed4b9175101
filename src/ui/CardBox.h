#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace quorvel {

// A framed area with a label (icon and title) above it: the shape of every detail card.
class CardBox : public QWidget {
    Q_OBJECT

public:
    CardBox(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    // Where the card puts its content; 8 of padding inside the frame.
    [[nodiscard]] QVBoxLayout& content() { return *content_; }

    // Removes and deletes everything in the content area.
    void clearContent();

private:
    QVBoxLayout* content_ = nullptr;
};

// A thin horizontal line between blocks of a card.
[[nodiscard]] QFrame* makeDivider(QWidget* parent = nullptr);

} // namespace quorvel
