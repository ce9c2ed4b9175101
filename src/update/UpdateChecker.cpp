#include "update/UpdateChecker.h"

#include "base/Logger.h"
#include "core/PreferencesStore.h"

#include <QMetaObject>

#include <utility>

namespace quorvel {

UpdateChecker::UpdateChecker(const std::optional<QString>& currentVersionText, PreferencesStore& defaults,
    QUrl feedLocation, UpdateCheckTimings timings, QObject* parent)
    : QObject(parent),
      currentVersion_(currentVersionText ? AppVersion::parse(*currentVersionText) : std::nullopt),
      defaults_(defaults),
      feedLocation_(std::move(feedLocation)),
      timings_(timings)
{ }

UpdateChecker::~UpdateChecker()
{
    // Before anything of the checker goes. A result the thread posted already is dropped with the
    // checker's other queued events.
    transfer_.request_stop();
    if (transfer_.joinable()) {
        transfer_.join();
    }
}

void UpdateChecker::setOutcome(const std::optional<Outcome>& outcome)
{
    if (outcome_ == outcome) {
        return;
    }
    outcome_ = outcome;
    emit outcomeChanged();
}

bool UpdateChecker::automaticChecksEnabled() const
{
    return defaults_.boolValue(QString::fromLatin1(automaticChecksKey)).value_or(timings_.checkWhenUnset);
}

QString UpdateChecker::installID()
{
    const QString key = QString::fromLatin1(installIdentifierKey);
    if (std::optional<QString> stored = defaults_.text(key)) {
        return *stored;
    }
    QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults_.setText(key, made);
    return made;
}

QUrl UpdateChecker::feedURL(const QString& installID) const
{
    return UpdateFeed::requestURL(feedLocation_, installID, currentVersion_);
}

void UpdateChecker::check(bool reportEveryOutcome)
{
    // The test and the setting of the flag happen with no wait between them on the UI thread.
    if (isChecking_) {
        return;
    }
    setChecking(true);
    reportEveryOutcome_ = reportEveryOutcome;
    qCDebug(updateLog) << "Asking" << feedLocation_.toString(QUrl::RemoveQuery) << "for the newest version";

    // The last check's thread has posted its result and is at its end; this joins it.
    transfer_ = std::jthread([this, url = feedURL(installID()), timings = timings_](std::stop_token stop) {
        FeedTransfer::Result result = FeedTransfer::run(url, timings, stop);
        if (result.end == FeedTransfer::Result::End::stopped) {
            return;
        }
        // The checker joins this thread before it goes, so it is still there to be posted to.
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)] { finish(result); }, Qt::QueuedConnection);
    });
}

void UpdateChecker::finish(const FeedTransfer::Result& result)
{
    using End = FeedTransfer::Result::End;
    QString failure;
    switch (result.end) {
    case End::stopped:
        // Never posted: only a checker that is going away stops its transfer.
        return;
    case End::failed:
        // libcurl's own text ("Couldn't connect to server") does not say what was asked.
        failure = tr("Could not reach %1 to check for updates: %2").arg(feedLocation_.host(), result.error);
        break;
    case End::timedOut:
        failure = feedText(QT_TR_NOOP("The server of the update feed at %1 did not answer in time."));
        break;
    case End::tooLarge:
        failure = feedText(QT_TR_NOOP("The update feed at %1 is too large."));
        break;
    case End::refusedRedirect:
        // A feed fetched over https is not read from another scheme's answer.
        failure = feedText(QT_TR_NOOP("The update feed at %1 could not be read."));
        break;
    case End::answered: {
        const std::optional<UpdateFeed> feed = result.status == 200 ? UpdateFeed::read(result.body) : std::nullopt;
        if (!feed) {
            failure = feedText(QT_TR_NOOP("The update feed at %1 could not be read."));
        } else if (currentVersion_ && *currentVersion_ < feed->version) {
            publish(Outcome::UpdateAvailable{feed->version, feed->downloadURL});
        } else if (reportEveryOutcome_) {
            publish(Outcome::UpToDate{});
        }
        break;
    }
    }
    if (!failure.isEmpty() && reportEveryOutcome_) {
        publish(Outcome::Failed{failure});
    }
    qCDebug(updateLog) << "Update check ended:" << (failure.isEmpty() ? QStringLiteral("answered") : failure);
    setChecking(false);
}

QString UpdateChecker::feedText(const char* pattern) const
{
    return tr(pattern).arg(feedLocation_.toString(QUrl::RemoveQuery));
}

void UpdateChecker::publish(Outcome::Kind kind)
{
    // A platform's error text may quote what the server sent.
    if (auto* failed = std::get_if<Outcome::Failed>(&kind)) {
        failed->message = UpdateFeed::shownText(failed->message);
    }
    setOutcome(Outcome{QUuid::createUuid(), std::move(kind)});
}

void UpdateChecker::setChecking(bool checking)
{
    if (isChecking_ == checking) {
        return;
    }
    isChecking_ = checking;
    emit isCheckingChanged();
}

} // namespace quorvel
