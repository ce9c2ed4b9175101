#pragma once

#include "update/AppVersion.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace quorvel {

// What the update site offers: the newest version and where to get it.
struct UpdateFeed {
    AppVersion version;
    QUrl downloadURL;

    // JSON {"version": "...", "url": "..."} or a document holding only a version text.
    // Only http and https download addresses are taken; anything else falls back.
    [[nodiscard]] static std::optional<UpdateFeed> read(
        const QByteArray& document, const QUrl& fallback = fallbackDownloadURL());

    // https://<update host>/vantoll/version.json
    [[nodiscard]] static const QUrl& feedURL();
    // https://<update host>/vantoll/
    [[nodiscard]] static const QUrl& fallbackDownloadURL();

    // feed with the query items "uuid" and, when the version is known, "v".
    [[nodiscard]] static QUrl requestURL(
        const QUrl& feed, const QString& installID, const std::optional<AppVersion>& currentVersion);

    bool operator==(const UpdateFeed&) const = default;
};

} // namespace quorvel
