#include "values/UpdateFeed.h"

#include "QuorvelConfig.h"
#include "base/StrictUtf8.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace quorvel {

namespace {

QUrl updateSiteURL(const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromUtf8(config::updateHost));
    url.setPath(path);
    return url;
}

// The feed's text members, once the document has read as the JSON form.
struct FeedObject {
    QString version;
    std::optional<QString> url;
};

// Nothing unless the document is a JSON object whose "version" is a string and whose "url",
// when present and not null, is a string too.
std::optional<FeedObject> readFeedObject(const QByteArray& document)
{
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = json.object();
    const QJsonValue version = object.value(QLatin1StringView("version"));
    const QJsonValue url = object.value(QLatin1StringView("url"));
    if (!version.isString()) {
        return std::nullopt;
    }
    if (url.isString()) {
        return FeedObject{.version = version.toString(), .url = url.toString()};
    }
    if (!url.isUndefined() && !url.isNull()) {
        return std::nullopt;
    }
    return FeedObject{.version = version.toString(), .url = std::nullopt};
}

// The feed names a page the user's browser opens: a file:, smb: or custom-scheme address from a
// tampered or broken feed must not get there, so only absolute web addresses are taken. User
// information is refused too: https://quorvel.org@elsewhere.invalid/ reads as the update site
// but leads elsewhere.
bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.isRelative() && !url.host().isEmpty() && (scheme == u"https" || scheme == u"http")
        && url.userInfo().isEmpty();
}

} // namespace

std::optional<UpdateFeed> UpdateFeed::read(const QByteArray& document, const QUrl& fallback)
{
    if (const auto object = readFeedObject(document)) {
        auto version = AppVersion::parse(object->version);
        if (!version) {
            return std::nullopt;
        }
        QUrl downloadURL = fallback;
        if (object->url && object->url->size() <= maximumTextLength) {
            const QUrl offered(*object->url, QUrl::StrictMode);
            if (isWebAddress(offered)) {
                downloadURL = offered;
            }
        }
        return UpdateFeed{.version = std::move(*version), .downloadURL = downloadURL};
    }
    const auto text = decodeStrictUtf8(document);
    if (!text) {
        return std::nullopt;
    }
    auto version = AppVersion::parse(*text);
    if (!version) {
        return std::nullopt;
    }
    return UpdateFeed{.version = std::move(*version), .downloadURL = fallback};
}

QString UpdateFeed::shownText(const QString& text)
{
    if (text.size() <= maximumTextLength) {
        return text;
    }
    qsizetype end = maximumTextLength - 1;
    // Never half a surrogate pair.
    if (text.at(end - 1).isHighSurrogate()) {
        --end;
    }
    return text.left(end) + QChar(0x2026);
}

const QUrl& UpdateFeed::feedURL()
{
    static const QUrl url = updateSiteURL(QStringLiteral("/vantoll/version.json"));
    return url;
}

const QUrl& UpdateFeed::fallbackDownloadURL()
{
    static const QUrl url = updateSiteURL(QStringLiteral("/vantoll/"));
    return url;
}

QUrl UpdateFeed::requestURL(const QUrl& feed, const QString& installID, const std::optional<AppVersion>& currentVersion)
{
    // Each value fully percent-encoded, so that no character of it can act as a delimiter.
    QByteArray query = "uuid=" + QUrl::toPercentEncoding(installID);
    if (currentVersion) {
        query += "&v=" + QUrl::toPercentEncoding(currentVersion->description());
    }
    QUrl url = feed;
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

} // namespace quorvel
