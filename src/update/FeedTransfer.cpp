#include "update/FeedTransfer.h"

#include "values/UpdateFeed.h"

#include <QByteArrayView>

#include <curl/curl.h>

#include <array>
#include <memory>

namespace quorvel {

namespace {

// What the callbacks gather while libcurl runs the exchange.
struct Exchange {
    QByteArray body;
    qint64 headerBytes = 0;
    // Until the blank line that ends a response's headers, and again from a redirect's next
    // status line.
    bool inHeaders = true;
    bool tooLarge = false;
};

// Response header lines, one call each, redirects' included.
size_t takeHeader(char* data, size_t size, size_t count, void* user)
{
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    exchange.headerBytes += qint64(bytes);
    if (exchange.headerBytes > FeedTransfer::maximumHeaderSize) {
        exchange.tooLarge = true;
        // Any count but the one given ends the transfer.
        return 0;
    }
    const QByteArrayView line(data, qsizetype(bytes));
    exchange.inHeaders = line != "\r\n" && line != "\n";
    return bytes;
}

// The final response's body; libcurl does not pass on the bodies of redirects it follows.
size_t takeBody(char* data, size_t size, size_t count, void* user)
{
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    if (exchange.body.size() + qint64(bytes) > UpdateFeed::maximumDocumentSize) {
        exchange.tooLarge = true;
        return 0;
    }
    exchange.body.append(data, qsizetype(bytes));
    return bytes;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

FeedTransfer::Result failure(const char* text)
{
    FeedTransfer::Result result;
    result.error = QString::fromUtf8(text).trimmed();
    return result;
}

// Sets the options of one feed request; false when libcurl refused one of them.
bool configure(CURL* easy, const QByteArray& url, const UpdateCheckTimings& timings, curl_slist* headers,
    Exchange& exchange, char* errorText)
{
    // The feed's scheme is the only one spoken, for the request and for every redirect.
    const bool plain = timings.allowPlainHttp && url.startsWith("http:");
    const long timeout = long(timings.deadline.count());
    bool set = curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText) == CURLE_OK;
    const auto option
        = [&](CURLoption name, auto value) { set = set && curl_easy_setopt(easy, name, value) == CURLE_OK; };
    option(CURLOPT_URL, url.constData());
    // Threads other than the main one must not get signals from libcurl.
    option(CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    option(CURLOPT_PROTOCOLS_STR, plain ? "http" : "https");
    option(CURLOPT_REDIR_PROTOCOLS_STR, plain ? "http" : "https");
#else
    option(CURLOPT_PROTOCOLS, plain ? long(CURLPROTO_HTTP) : long(CURLPROTO_HTTPS));
    option(CURLOPT_REDIR_PROTOCOLS, plain ? long(CURLPROTO_HTTP) : long(CURLPROTO_HTTPS));
#endif
    option(CURLOPT_FOLLOWLOCATION, 1L);
    option(CURLOPT_MAXREDIRS, FeedTransfer::maximumRedirects);
    // One deadline for the whole check, however slowly the bytes come.
    option(CURLOPT_TIMEOUT_MS, timeout);
    option(CURLOPT_SSL_VERIFYPEER, 1L);
    option(CURLOPT_SSL_VERIFYHOST, 2L);
    option(CURLOPT_HTTPGET, 1L);
    option(CURLOPT_HTTPHEADER, headers);
    option(CURLOPT_HEADERFUNCTION, &takeHeader);
    option(CURLOPT_HEADERDATA, &exchange);
    option(CURLOPT_WRITEFUNCTION, &takeBody);
    option(CURLOPT_WRITEDATA, &exchange);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A host name still being looked up when the check is stopped is left to its lookup thread
    // rather than waited for.
    option(CURLOPT_QUICK_EXIT, 1L);
#endif
    if (plain) {
        // The local server is reached directly, whatever proxy the environment names.
        option(CURLOPT_NOPROXY, "*");
    }
    return set;
}

} // namespace

FeedTransfer::Library::Library()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

FeedTransfer::Library::~Library()
{
    curl_global_cleanup();
}

FeedTransfer::Result FeedTransfer::run(const QUrl& url, const UpdateCheckTimings& timings, std::stop_token stop)
{
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        return failure(curl_easy_strerror(CURLE_FAILED_INIT));
    }
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    if (headers) {
        curl_slist_append(headers.get(), "Pragma: no-cache");
    }
    Exchange exchange;
    std::array<char, CURL_ERROR_SIZE> errorText{};
    if (!configure(easy.get(), url.toEncoded(), timings, headers.get(), exchange, errorText.data())) {
        return failure(curl_easy_strerror(CURLE_FAILED_INIT));
    }
    if (const CURLMcode added = curl_multi_add_handle(multi.get(), easy.get()); added != CURLM_OK) {
        return failure(curl_multi_strerror(added));
    }

    CURLcode code = CURLE_OK;
    bool stopped = false;
    {
        // Wakes the wait below at once; ends before the multi handle does.
        const std::stop_callback wake(stop, [handle = multi.get()] { curl_multi_wakeup(handle); });
        int running = 1;
        while (running > 0) {
            if (stop.stop_requested()) {
                stopped = true;
                break;
            }
            CURLMcode step = curl_multi_perform(multi.get(), &running);
            if (step == CURLM_OK && running > 0) {
                step = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
            }
            if (step != CURLM_OK) {
                curl_multi_remove_handle(multi.get(), easy.get());
                return failure(curl_multi_strerror(step));
            }
        }
        int left = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
            }
        }
    }
    curl_multi_remove_handle(multi.get(), easy.get());

    Result result;
    if (stopped) {
        result.end = Result::End::stopped;
        return result;
    }
    long redirects = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_COUNT, &redirects);
    // libcurl itself holds a header line of at most CURL_MAX_HTTP_HEADER bytes and fails a longer
    // one as out of memory, before any of it reaches takeHeader.
    if (exchange.tooLarge || (code == CURLE_OUT_OF_MEMORY && exchange.inHeaders)) {
        result.end = Result::End::tooLarge;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result.end = Result::End::timedOut;
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL && redirects > 0) {
        // After a redirect the refused scheme is the site's: it pointed away from the feed's.
        result.end = Result::End::refusedRedirect;
    } else if (code != CURLE_OK) {
        return failure(errorText.front() != '\0' ? errorText.data() : curl_easy_strerror(code));
    } else {
        result.end = Result::End::answered;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &result.status);
        result.body = std::move(exchange.body);
    }
    return result;
}

} // namespace quorvel
