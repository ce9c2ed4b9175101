/*
 * Keeps at most one message box on show, in step with the checker's outcome. sync() runs at
 * construction and on every outcome change: it closes a box whose outcome is gone or replaced,
 * then opens one for the current outcome unless that one is already up. Dismissal goes the other
 * way, from the box's finished signal back to the checker. Outcomes are told apart by id, not by
 * their text.
 */
#include "ui/UpdateAlert.h"

#include "QuorvelConfig.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace quorvel {

namespace {

// Joins several lambdas into one overload set for std::visit, so that a variant alternative
// without a handler fails to compile.
template <class... Handlers> struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

QString updateSite()
{
    return QString::fromUtf8(config::updateHost) + QStringLiteral("/vantoll");
}

} // namespace

UpdateAlert::UpdateAlert(UpdateChecker& checker, QWidget& window, UrlOpener openUrl)
    : QObject(&window), checker_(checker), window_(window), openUrl_(std::move(openUrl))
{
    connect(&checker_, &UpdateChecker::outcomeChanged, this, &UpdateAlert::sync);
    // Shows an outcome that was there before the connection was made.
    sync();
}

QString UpdateAlert::title(const std::optional<UpdateChecker::Outcome>& outcome)
{
    if (!outcome) {
        return tr("Updates");
    }
    return std::visit(Overloaded{
                          [](const UpdateChecker::Outcome::UpdateAvailable&) { return tr("Update Available"); },
                          [](const UpdateChecker::Outcome::Failed&) { return tr("Update Check Failed"); },
                          [](const UpdateChecker::Outcome::UpToDate&) { return tr("Up to Date"); },
                      },
        outcome->kind);
}

QString UpdateAlert::message(const UpdateChecker::Outcome::Kind& kind)
{
    return std::visit(
        Overloaded{
            [](const UpdateChecker::Outcome::UpdateAvailable& update) {
                return tr("Quorvel %1 is available from %2.").arg(update.version.description(), updateSite());
            },
            [](const UpdateChecker::Outcome::Failed& failed) { return failed.message; },
            [](const UpdateChecker::Outcome::UpToDate&) {
                return tr("You are running the latest version of Quorvel.");
            },
        },
        kind);
}

QMessageBox* UpdateAlert::box() const
{
    // box_ turns null when the box is deleted, but closing hides the box before that, so
    // visibility is tested as well.
    return box_ && box_->isVisible() ? box_.data() : nullptr;
}

void UpdateAlert::sync()
{
    const std::optional<UpdateChecker::Outcome>& outcome = checker_.outcome();
    if (box() && (!outcome || outcome->id != shownID_)) {
        // Once closed, the box no longer counts as shown, so the test below lets a new outcome
        // through.
        box_->close();
    }
    if (!outcome || box()) {
        return;
    }

    const UpdateChecker::Outcome shown = *outcome;
    shownID_ = shown.id;
    box_ = new QMessageBox(&window_);
    box_->setObjectName(QStringLiteral("updateAlert"));
    box_->setAttribute(Qt::WA_DeleteOnClose);
    box_->setWindowTitle(title(shown));
    box_->setTextFormat(Qt::PlainText);
    box_->setText(message(shown.kind));
    if (const auto* update = std::get_if<UpdateChecker::Outcome::UpdateAvailable>(&shown.kind)) {
        box_->setIcon(QMessageBox::Information);
        QPushButton* download = box_->addButton(tr("Download"), QMessageBox::AcceptRole);
        download->setObjectName(QStringLiteral("downloadButton"));
        // The URL is captured by value, because the box outlives this call and its local outcome.
        connect(download, &QPushButton::clicked, this, [this, url = update->url] { openUrl_(url); });
        box_->addButton(tr("Later"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("laterButton"));
    } else {
        box_->setIcon(std::holds_alternative<UpdateChecker::Outcome::Failed>(shown.kind) ? QMessageBox::Warning
                                                                                         : QMessageBox::Information);
        box_->addButton(tr("OK"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("okButton"));
    }
    connect(box_, &QMessageBox::finished, this, [this, id = shown.id] {
        // Only the dismissal of the outcome on show clears it, not the closing of a replaced one.
        if (checker_.outcome() && checker_.outcome()->id == id) {
            checker_.setOutcome(std::nullopt);
        }
    });
    // open() returns at once and leaves the box window-modal, so its dismissal is learned through
    // the finished signal above.
    box_->open();
}

} // namespace quorvel
