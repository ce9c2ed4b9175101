#pragma once

#include "update/UpdateChecker.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace quorvel {

// Shows the update checker's outcome in an alert over the main window while there is one;
// dismissing the alert, by any button, clears the outcome.
class UpdateAlert final : public QObject {
    Q_OBJECT

public:
    // Hands an address to the user's web browser.
    using UrlOpener = std::function<void(const QUrl&)>;

    // The checker and the window must outlive the alert.
    UpdateAlert(UpdateChecker& checker, QWidget& window, UrlOpener openUrl);

    [[nodiscard]] static QString title(const std::optional<UpdateChecker::Outcome>& outcome);
    [[nodiscard]] static QString message(const UpdateChecker::Outcome::Kind& kind);

    // The alert on show, if any.
    [[nodiscard]] QMessageBox* box() const;

private:
    void sync();

    UpdateChecker& checker_;
    QWidget& window_;
    UrlOpener openUrl_;
    QPointer<QMessageBox> box_;
    QUuid shownID_;
};

} // namespace quorvel
