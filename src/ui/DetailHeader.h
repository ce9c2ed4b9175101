#pragma once

#include <QWidget>

namespace quorvel {

// The application's name and purpose at the top of the detail column.
class DetailHeader final : public QWidget {
    Q_OBJECT

public:
    explicit DetailHeader(QWidget* parent = nullptr);
};

} // namespace quorvel
