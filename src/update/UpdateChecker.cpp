#include "update/UpdateChecker.h"

#include "core/PreferencesStore.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

namespace quorvel {

namespace {

// The reply's own buffer between two reads; beyond it Qt stops reading from the socket.
constexpr qint64 replyBufferSize = qint64(64) * 1024;
constexpr int maximumRedirects = 5;

} // namespace

UpdateChecker::UpdateChecker(QNetworkAccessManager& network, const std::optional<QString>& currentVersionText,
    PreferencesStore& defaults, QUrl feedLocation, UpdateCheckTimings timings, QObject* parent)
    : QObject(parent),
      network_(network),
      currentVersion_(currentVersionText ? AppVersion::parse(*currentVersionText) : std::nullopt),
      defaults_(defaults),
      feedLocation_(std::move(feedLocation)),
      timings_(timings)
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this,
        [this] { abandon(feedText(QT_TR_NOOP("The server of the update feed at %1 did not answer in time."))); });
}

UpdateChecker::~UpdateChecker()
{
    dropReply();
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
    return defaults_.boolValue(QString::fromLatin1(automaticChecksKey)).value_or(true);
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

    QNetworkRequest request(feedURL(installID()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    reply_ = network_.get(request);
    reply_->setReadBufferSize(replyBufferSize);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateChecker::receive);
    connect(reply_, &QNetworkReply::redirected, this, &UpdateChecker::followOrRefuse);
    connect(reply_, &QNetworkReply::finished, this, [this, reportEveryOutcome] { finish(reportEveryOutcome); });
    // One deadline for the whole check: a transfer time-out starts again with every byte, so a
    // site sending a byte a second would hold the check for ever.
    deadline_.start(timings_.deadline);
}

bool UpdateChecker::receive()
{
    // Never more than one byte beyond the limit, however much the reply holds.
    body_ += reply_->read(UpdateFeed::maximumDocumentSize + 1 - body_.size());
    if (body_.size() > UpdateFeed::maximumDocumentSize) {
        abandon(feedText(QT_TR_NOOP("The update feed at %1 is too large.")));
        return false;
    }
    return true;
}

void UpdateChecker::followOrRefuse(const QUrl& target)
{
    // A feed fetched over https is not read from another scheme's answer.
    if (target.scheme().compare(feedLocation_.scheme(), Qt::CaseInsensitive) != 0) {
        abandon(feedText(QT_TR_NOOP("The update feed at %1 could not be read.")));
        return;
    }
    body_.clear();
    emit reply_->redirectAllowed();
}

void UpdateChecker::finish(bool reportEveryOutcome)
{
    if (!receive()) {
        return;
    }
    deadline_.stop();
    const QByteArray body = std::exchange(body_, QByteArray());
    QNetworkReply* reply = reply_.data();
    reply_.clear();
    reply->deleteLater();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 200 are the network's and the proxy's; from 200 on Qt also reports an HTTP
    // status that did arrive, which is an answer of the site and read as such.
    const bool requestFailed = error != QNetworkReply::NoError && (error < 200 || !status.isValid());
    if (requestFailed) {
        if (reportEveryOutcome) {
            // The network's own text ("Connection refused") does not say what was asked.
            publish(Outcome::Failed{
                tr("Could not reach %1 to check for updates: %2").arg(feedLocation_.host(), reply->errorString())});
        }
        setChecking(false);
        return;
    }

    std::optional<UpdateFeed> feed;
    if (error == QNetworkReply::NoError && status.isValid() && status.toInt() == 200) {
        feed = UpdateFeed::read(body);
    }
    if (!feed) {
        if (reportEveryOutcome) {
            publish(Outcome::Failed{feedText(QT_TR_NOOP("The update feed at %1 could not be read."))});
        }
    } else if (currentVersion_ && *currentVersion_ < feed->version) {
        publish(Outcome::UpdateAvailable{feed->version, feed->downloadURL});
    } else if (reportEveryOutcome) {
        publish(Outcome::UpToDate{});
    }
    setChecking(false);
}

void UpdateChecker::abandon(const QString& message)
{
    dropReply();
    if (reportEveryOutcome_) {
        publish(Outcome::Failed{message});
    }
    setChecking(false);
}

void UpdateChecker::dropReply()
{
    deadline_.stop();
    body_.clear();
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_.clear();
    }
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
