#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace quorvel {

// One word of a block as the lexer read it: its letter (upper case) and its number.
struct GcodeWord {
    static constexpr double numberLimit = 1e12;

    char letter = 0;
    // False for a letter without digits ("X", "X-.") and for a number beyond numberLimit, which
    // no machine means as a length, feed or speed and whose squares could overflow.
    bool hasNumber = false;
    double value = 0;
    // The number is a whole one (no fraction digits other than 0) and not negative: a code
    // number (G, M) or a tool's.
    bool whole = false;
    qint64 code = 0;
    // The word as written, without blanks, the letter in upper case: "G81", "A-4.5".
    QByteArrayView text;
};

} // namespace quorvel
