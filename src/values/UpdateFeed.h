#pragma once

#include "values/AppVersion.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace quorvel {

// What the update site offers: the newest version and where to get it.
struct UpdateFeed {
    AppVersion version;
    QUrl downloadURL;

    // A feed document is a few dozen bytes; the checker gives up on a longer reply.
    static constexpr qint64 maximumDocumentSize = qint64(1024) * 1024;
    // Texts that reach the user from the feed's exchange are cut to this many characters.
    static constexpr qsizetype maximumTextLength = 4000;

    // JSON {"version": "...", "url": "..."} or a document holding only a version text.
    // Only http and https download addresses without user information and not longer than
    // maximumTextLength are taken; anything else falls back.
    [[nodiscard]] static std::optional<UpdateFeed> read(
        const QByteArray& document, const QUrl& fallback = fallbackDownloadURL());

    // https://<update host>/vantoll/version.json
    [[nodiscard]] static const QUrl& feedURL();
    // https://<update host>/vantoll/
    [[nodiscard]] static const QUrl& fallbackDownloadURL();

    // feed with the query items "uuid" and, when the version is known, "v".
    [[nodiscard]] static QUrl requestURL(
        const QUrl& feed, const QString& installID, const std::optional<AppVersion>& currentVersion);

    // text cut to maximumTextLength characters, an ellipsis marking the cut.
    [[nodiscard]] static QString shownText(const QString& text);

    bool operator==(const UpdateFeed&) const = default;
};

} // namespace quorvel
