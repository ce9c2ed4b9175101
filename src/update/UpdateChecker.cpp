#include "update/UpdateChecker.h"

#include "core/PreferencesStore.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace quorvel {

UpdateChecker::UpdateChecker(QNetworkAccessManager& network, const std::optional<QString>& currentVersionText,
    PreferencesStore& defaults, QUrl feedLocation, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent),
      network_(network),
      currentVersion_(currentVersionText ? AppVersion::parse(*currentVersionText) : std::nullopt),
      defaults_(defaults),
      feedLocation_(std::move(feedLocation)),
      timeout_(timeout)
{ }

UpdateChecker::~UpdateChecker()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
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

    QNetworkRequest request(feedURL(installID()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(static_cast<int>(timeout_.count()));
    reply_ = network_.get(request);
    connect(reply_, &QNetworkReply::finished, this, [this, reportEveryOutcome] { finish(reportEveryOutcome); });
}

void UpdateChecker::finish(bool reportEveryOutcome)
{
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
            publish(Outcome::Failed{QStringLiteral("Could not reach %1 to check for updates: %2")
                                        .arg(feedLocation_.host(), reply->errorString())});
        }
        setChecking(false);
        return;
    }

    std::optional<UpdateFeed> feed;
    if (error == QNetworkReply::NoError && status.isValid() && status.toInt() == 200) {
        feed = UpdateFeed::read(reply->readAll());
    }
    if (!feed) {
        if (reportEveryOutcome) {
            publish(Outcome::Failed{QStringLiteral("The update feed at %1 could not be read.")
                                        .arg(feedLocation_.toString(QUrl::RemoveQuery))});
        }
    } else if (currentVersion_ && *currentVersion_ < feed->version) {
        publish(Outcome::UpdateAvailable{feed->version, feed->downloadURL});
    } else if (reportEveryOutcome) {
        publish(Outcome::UpToDate{});
    }
    setChecking(false);
}

void UpdateChecker::publish(Outcome::Kind kind)
{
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
