/*
 * Checks the tab-separated line printed for a discovered machine when its name holds characters
 * that could upset a terminal or the fields.
 */
#include "cli/CliCommands.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Everything but the name is fixed, so each line ends in the same address and status.
Machine named(const QString& name)
{
    return Machine{name, std::nullopt, QStringLiteral("127.0.0.1"), 2222, ConnectionStatus::discovered};
}

// A name from the network can neither drive the terminal nor add fields or lines.
TEST(DiscoveredMachineLine, WritesControlAndDirectionCharactersOfTheNameAsEscapes)
{
    struct Case {
        const char* label;
        QString name;
        const char* written;
    };
    for (const Case& c : {
             Case{"plain", QStringLiteral("Mill 1"), "Mill 1"},
             Case{"tab", QStringLiteral("Mill\t10.0.0.1:2222\tbusy"), "Mill\\x0910.0.0.1:2222\\x09busy"},
             Case{"line feed and return", QStringLiteral("Mill\r\nRouter"), "Mill\\x0d\\x0aRouter"},
             Case{"escape sequence", QStringLiteral("\x1b]0;owned\x07\x1b[2J"), "\\x1b]0;owned\\x07\\x1b[2J"},
             Case{"nul and delete", QString::fromUtf8("a\0b\x7f", 4), "a\\x00b\\x7f"},
             Case{"C1 controls",
                 QString::fromUtf8("\xc2\x9b"
                                   "31m\xc2\x85"),
                 "\\x9b31m\\x85"},
             Case{"right-to-left override",
                 QString::fromUtf8("Mill \xe2\x80\xae"
                                   "1 llim"),
                 "Mill \\u{202e}1 llim"},
             Case{"isolates", QString::fromUtf8("\xe2\x81\xa6x\xe2\x81\xa9"), "\\u{2066}x\\u{2069}"},
             Case{"other text stays", QString::fromUtf8("Fräse \\x41 \xe2\x80\x8f"), "Fräse \\x41 \xe2\x80\x8f"},
         }) {
        EXPECT_EQ(discoveredMachineLine(named(c.name)), QString::fromUtf8(c.written) + "\t127.0.0.1:2222\tdiscovered")
            << c.label;
        // Unescaped, the two tabs in the "tab" row would make five fields out of three.
        EXPECT_EQ(discoveredMachineLine(named(c.name)).split(QLatin1Char('\t')).size(), 3) << c.label;
    }
}

} // namespace
} // namespace quorvel
