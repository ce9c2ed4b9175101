// Text from outside shown on one line: no directional formatting of its own, no line breaks, no
// invisible controls, and isolated from the text around it.
#include "base/InertText.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quorvel {
namespace {

using namespace std::string_view_literals;

TEST(InertTextTest, FormattingGoesAndControlsShowAsSymbols)
{
    const struct {
        std::u16string_view given;
        std::u16string_view shown;
    } cases[] = {
        {u"Mill 1"sv, u"Mill 1"sv},
        {u""sv, u""sv},
        // Overrides, embeddings and isolates of every kind are removed.
        {u"Mill\u202E1 llim"sv, u"Mill1 llim"sv},
        {u"\u202A\u202B\u202C\u202D\u202Ea\u2066\u2067\u2068\u2069"sv, u"a"sv},
        // Line breaks of every kind show as a symbol.
        {u"Mill\n2"sv, u"Mill\u240A2"sv},
        {u"Mill\r\n2"sv, u"Mill\u240D\u240A2"sv},
        {u"a\u2028b\u2029c"sv, u"a\u2424b\u2424c"sv},
        {u"a\u0085b"sv, u"a\uFFFDb"sv},
        // Other controls: their control picture, a tab a space.
        {u"\u0000\u0007\u001B\u007F"sv, u"\u2400\u2407\u241B\u2421"sv},
        {u"a\tb"sv, u"a b"sv},
        {u"\u009B31m"sv, u"\uFFFD31m"sv},
        // Right-to-left letters, marks, other scripts and characters outside the BMP stay.
        {u"\u05D0\u05D1 \u200F1"sv, u"\u05D0\u05D1 \u200F1"sv},
        {u"Fr\u00E4se \U0001F527"sv, u"Fr\u00E4se \U0001F527"sv},
        {u"<b>Mill</b> %1"sv, u"<b>Mill</b> %1"sv},
    };
    for (const auto& c : cases) {
        const QString given = QString::fromUtf16(c.given.data(), qsizetype(c.given.size()));
        const QString shown = QString::fromUtf16(c.shown.data(), qsizetype(c.shown.size()));
        EXPECT_EQ(oneLineText(given), shown) << given.toStdString();
        EXPECT_EQ(inertText(given), QChar(0x2068) + shown + QChar(0x2069)) << given.toStdString();
    }
}

TEST(InertTextTest, MakingTextInertTwiceChangesNothingMore)
{
    const QString name = QStringLiteral("\u202EMill\n1\u2069");
    EXPECT_EQ(oneLineText(oneLineText(name)), oneLineText(name));
    EXPECT_EQ(inertText(oneLineText(name)), inertText(name));
}

} // namespace
} // namespace quorvel
