#pragma once

#include "values/UpdateCheckTimings.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <stop_token>

namespace quorvel {

// One GET of the update feed through libcurl, run to its end on the calling thread. Whatever the
// site sends, the transfer holds at most maximumHeaderSize bytes of response headers and
// UpdateFeed::maximumDocumentSize bytes of body, and ends within the timings' deadline.
class FeedTransfer {
public:
    // The response headers of one check, redirects included; a feed's are a few hundred bytes.
    static constexpr qint64 maximumHeaderSize = qint64(64) * 1024;
    static constexpr long maximumRedirects = 5;

    // libcurl's process-wide state, set up while the process has a single thread and torn down
    // after the last transfer. The desktop program holds one for the whole of main.
    class Library {
    public:
        Library();
        ~Library();
        Library(const Library&) = delete;
        Library& operator=(const Library&) = delete;
    };

    struct Result {
        enum class End {
            // An HTTP response arrived whole: `status` and `body` hold it.
            answered,
            // The exchange failed; `error` is libcurl's text for it.
            failed,
            timedOut,
            // Headers or body beyond their limit.
            tooLarge,
            // A redirect to another scheme.
            refusedRedirect,
            // The stop token asked for the end.
            stopped,
        };
        End end = End::failed;
        long status = 0;
        QByteArray body;
        QString error;
    };

    // GET `url` over https (plain http too when the timings allow it), following at most
    // maximumRedirects redirects within that scheme, with certificate checks. Returns early,
    // with End::stopped, once `stop` is requested.
    [[nodiscard]] static Result run(const QUrl& url, const UpdateCheckTimings& timings, std::stop_token stop);
};

} // namespace quorvel
