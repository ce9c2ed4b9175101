#pragma once

#include <QWidget>

namespace quorvel {

// The permanent "Upload only" statement above the cards.
class SafetyBanner final : public QWidget {
    Q_OBJECT

public:
    explicit SafetyBanner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quorvel
