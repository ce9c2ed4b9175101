#include "QuorvelConfig.h"
#include "support/QtPrinters.h"
#include "values/AppVersion.h"
#include "values/UpdateFeed.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <limits>

namespace quorvel {
namespace {

AppVersion version(const char* text)
{
    const auto parsed = AppVersion::parse(QString::fromUtf8(text));
    if (!parsed) {
        ADD_FAILURE() << "no version: " << text;
        return {};
    }
    return *parsed;
}

QString siteURL(const char* path)
{
    return QStringLiteral("https://") + QString::fromUtf8(config::updateHost) + QString::fromLatin1(path);
}

TEST(AppVersion, ParsesDottedNumbers)
{
    struct Case {
        const char* text;
        std::vector<qint64> components;
    };
    const Case cases[] = {
        {" 1.4.2\n", {1, 4, 2}},
        {"1..4.2", {1, 4, 2}},
        {".1.4.2.", {1, 4, 2}},
        {"\t2\r\n", {2}},
        {"-1.+2", {-1, 2}},
        {"01.002", {1, 2}},
        {"1.2.0", {1, 2, 0}},
        {"9223372036854775807.-9223372036854775808",
            {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(version(test.text).components, test.components) << test.text;
    }
}

TEST(AppVersion, RefusesOtherTexts)
{
    for (const char* text : {"1.4-beta", "v1.4", "1.4 2", "...", "", " \n", "1.+", "1.-", "1.+-2", "1.0x10", "1.4.2b",
             "9223372036854775808", "-9223372036854775809", "1,4", "\xD9\xA1.4", "{\"version\":\"1.0\"}"}) {
        EXPECT_FALSE(AppVersion::parse(QString::fromUtf8(text)).has_value()) << text;
    }
}

TEST(AppVersion, RefusesTextsLongerThanTheLimit)
{
    const QString longest = QStringLiteral("1.") + QString(AppVersion::maximumLength - 2, u'0');
    ASSERT_EQ(longest.size(), 64);
    EXPECT_TRUE(AppVersion::parse(longest).has_value());
    EXPECT_TRUE(AppVersion::parse(QStringLiteral("  \n") + longest + QString(1000, u' ')).has_value());
    EXPECT_FALSE(AppVersion::parse(longest + u'0').has_value());
    EXPECT_FALSE(AppVersion::parse(QStringLiteral("1.").repeated(500'000)).has_value());
}

TEST(AppVersion, DescriptionWritesComponentsAsTheyAre)
{
    EXPECT_EQ(version("-1.+2").description(), QStringLiteral("-1.2"));
    EXPECT_EQ(version("1.2.0").description(), QStringLiteral("1.2.0"));
    EXPECT_EQ(version("01.10").description(), QStringLiteral("1.10"));
}

TEST(AppVersion, OrdersWithMissingComponentsAsZero)
{
    struct Case {
        const char* lower;
        const char* higher;
    };
    const Case ordered[] = {
        {"1.2", "1.2.1"},
        {"0.9", "1"},
        {"1.9", "1.10"},
        {"1.99", "2"},
        {"1.-1", "1"},
        {"1.2.-1", "1.2"},
        {"-9223372036854775808", "9223372036854775807"},
    };
    for (const auto& [lower, higher] : ordered) {
        EXPECT_LT(version(lower), version(higher)) << lower << " < " << higher;
        EXPECT_GT(version(higher), version(lower)) << higher << " > " << lower;
        EXPECT_NE(version(lower), version(higher));
    }
    for (const auto& [left, right] : {std::pair{"1.2", "1.2.0"}, std::pair{"1", "1.0.0.0"}, std::pair{"0", "0.0"}}) {
        EXPECT_EQ(version(left), version(right));
        EXPECT_FALSE(version(left) < version(right));
        EXPECT_FALSE(version(right) < version(left));
        EXPECT_LE(version(left), version(right));
        EXPECT_GE(version(left), version(right));
    }
}

TEST(UpdateFeed, FixedLocationsOnTheUpdateSite)
{
    EXPECT_EQ(UpdateFeed::feedURL().toString(), siteURL("/vantoll/version.json"));
    EXPECT_EQ(UpdateFeed::fallbackDownloadURL().toString(), siteURL("/vantoll/"));
    EXPECT_EQ(&UpdateFeed::feedURL(), &UpdateFeed::feedURL());
}

TEST(UpdateFeed, ReadsEitherFormOfTheDocument)
{
    const QString fallback = siteURL("/vantoll/");
    struct Case {
        QByteArray document;
        const char* version;
        QString downloadURL;
    };
    const Case cases[] = {
        {R"({"version":"2.0"})", "2.0", fallback},
        {R"({"version":"2.0","url":null,"notes":{"en":[1,2]}})", "2.0", fallback},
        {R"({"url":"https://dl.example.org/quorvel-2.1.tar.gz","version":" 2.1 "})", "2.1",
            QStringLiteral("https://dl.example.org/quorvel-2.1.tar.gz")},
        {R"({"version":"2.1","url":"http://dl.example.org/q"})", "2.1", QStringLiteral("http://dl.example.org/q")},
        {R"({"version":"2.1","url":"HTTPS://dl.example.org/q"})", "2.1", QStringLiteral("https://dl.example.org/q")},
        {R"({"version":"2.1","url":"not a url at all %%"})", "2.1", fallback},
        {R"({"version":"2.1","url":""})", "2.1", fallback},
        {"3.1\n", "3.1", fallback},
        {"\xEF\xBB\xBF 3.1.4 \r\n", "3.1.4", fallback},
    };
    for (const Case& test : cases) {
        const auto feed = UpdateFeed::read(test.document);
        ASSERT_TRUE(feed.has_value()) << test.document.toStdString();
        EXPECT_EQ(feed->version, version(test.version)) << test.document.toStdString();
        EXPECT_EQ(feed->version.description(), version(test.version).description());
        EXPECT_EQ(feed->downloadURL.toString(), test.downloadURL) << test.document.toStdString();
    }
}

TEST(UpdateFeed, TakesOnlyWebAddressesForDownload)
{
    const char* refused[] = {
        "file:///etc/passwd",
        "smb://fileserver/share/quorvel.exe",
        "quorvel://install?now",
        "javascript:alert(1)",
        "ftp://dl.example.org/q",
        "https://",
        "https:///vantoll/",
        "//dl.example.org/q",
        "/vantoll/other/",
        "dl.example.org/q",
        "https://quorvel.org@evil.invalid/",
        "https://user:secret@dl.example.org/q",
        "https://:@dl.example.org/q",
    };
    for (const char* url : refused) {
        const QByteArray document = QByteArray(R"({"version":"2.0","url":")") + url + R"("})";
        const auto feed = UpdateFeed::read(document);
        ASSERT_TRUE(feed.has_value()) << url;
        EXPECT_EQ(feed->downloadURL, UpdateFeed::fallbackDownloadURL()) << url;
    }
    const QByteArray longest = "https://dl.example.org/" + QByteArray(UpdateFeed::maximumTextLength - 23, 'q');
    EXPECT_EQ(UpdateFeed::read(R"({"version":"2.0","url":")" + longest + R"("})")->downloadURL.toEncoded(), longest);
    EXPECT_EQ(UpdateFeed::read(R"({"version":"2.0","url":")" + longest + R"(q"})")->downloadURL,
        UpdateFeed::fallbackDownloadURL());
    const QUrl ownFallback(QStringLiteral("https://mirror.example.org/"));
    EXPECT_EQ(UpdateFeed::read(R"({"version":"2.0","url":"file:///x"})", ownFallback)->downloadURL, ownFallback);
}

TEST(UpdateFeed, UnreadableDocuments)
{
    const QByteArray refused[] = {
        R"({"version":2})",
        R"({"version":"2.0-beta","url":"https://dl.example.org/q"})",
        R"({"version":"","url":"https://dl.example.org/q"})",
        R"({"version":"2.0","url":5})",
        R"({"version":"2.0","url":["https://dl.example.org/q"]})",
        R"({"url":"https://dl.example.org/q"})",
        R"({"version":null})",
        R"(["2.0"])",
        R"("2.0")",
        R"({"version":"2.0")",
        "",
        "\n",
        "<html>Not Found</html>",
        "3.1\xFF",
        "\xC3",
        QByteArray("3.1\0", 4),
        "1e400",
    };
    for (const QByteArray& document : refused) {
        EXPECT_FALSE(UpdateFeed::read(document).has_value()) << document.toStdString();
    }
}

TEST(UpdateFeed, ShownTextsAreCutAtTheLimit)
{
    const QString longest(UpdateFeed::maximumTextLength, u'a');
    EXPECT_EQ(UpdateFeed::shownText(longest), longest);
    EXPECT_EQ(UpdateFeed::shownText(QString()), QString());

    const QString cut = UpdateFeed::shownText(longest + u'b');
    EXPECT_EQ(cut.size(), UpdateFeed::maximumTextLength);
    EXPECT_EQ(cut, longest.left(UpdateFeed::maximumTextLength - 1) + QChar(0x2026));

    // A character outside the basic plane is kept whole or left out, never halved.
    const QString wide
        = QString(UpdateFeed::maximumTextLength - 2, u'a') + QString::fromUtf8("\xF0\x9F\x94\xA7") + QString(10, u'a');
    const QString wideCut = UpdateFeed::shownText(wide);
    EXPECT_LE(wideCut.size(), UpdateFeed::maximumTextLength);
    EXPECT_FALSE(wideCut.at(wideCut.size() - 2).isHighSurrogate());
    EXPECT_TRUE(wideCut.endsWith(QChar(0x2026)));
    EXPECT_EQ(UpdateFeed::shownText(QString(1'000'000, u'x')).size(), UpdateFeed::maximumTextLength);
}

TEST(UpdateFeed, RequestCarriesTheIdentifierAndTheKnownVersion)
{
    const QString id = QStringLiteral("9F1C2E1A-3B4D-4C5E-8F60-718293A4B5C6");
    EXPECT_EQ(UpdateFeed::requestURL(UpdateFeed::feedURL(), id, version("1.2.0")).toString(QUrl::FullyEncoded),
        siteURL("/vantoll/version.json?uuid=9F1C2E1A-3B4D-4C5E-8F60-718293A4B5C6&v=1.2.0"));
    EXPECT_EQ(UpdateFeed::requestURL(UpdateFeed::feedURL(), id, std::nullopt).toString(QUrl::FullyEncoded),
        siteURL("/vantoll/version.json?uuid=9F1C2E1A-3B4D-4C5E-8F60-718293A4B5C6"));
}

TEST(UpdateFeed, RequestValuesCannotBreakTheQuery)
{
    const QString id = QStringLiteral("a&v=9 9+#%");
    const QUrl url = UpdateFeed::requestURL(UpdateFeed::feedURL(), id, version("-1.2"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded),
        (QList<std::pair<QString, QString>>{
            {QStringLiteral("uuid"), id}, {QStringLiteral("v"), QStringLiteral("-1.2")}}));
    EXPECT_EQ(url.path(), QStringLiteral("/vantoll/version.json"));
    EXPECT_TRUE(url.fragment().isEmpty());
}

} // namespace
} // namespace quorvel
