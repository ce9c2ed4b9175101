#pragma once

#include "gcode/GcodeWord.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <cstdint>

namespace quorvel {

class GcodeInterpreter;

// Cuts a stream of bytes into lines, words and comments, one byte at a time so that a word, a
// number or a comment may be split anywhere between two feed() calls. Letters in either case;
// blanks and tabs between words and between a letter and its number (after its sign too); ( )
// comments without nesting, ending at the line's end when unclosed; ; to the end of the line; a
// line whose first non-blank byte is % is skipped; CR is a blank. Other bytes between words
// (block delete, parameters, expressions) are passed over. A line longer than lineLimit has its
// rest skipped.
class GcodeLexer {
public:
    static constexpr qint64 lineLimit = 64 * 1024;
    // Comment bytes kept for the interpreter: enough for its characters in any UTF-8.
    static constexpr qsizetype commentBytesKept = 1024;

    explicit GcodeLexer(GcodeInterpreter& interpreter) : interpreter_(interpreter) { }

    void feed(QByteArrayView bytes);
    // Ends the last line when bytes follow the last line feed.
    void finish();

    // Bytes fed so far.
    [[nodiscard]] qint64 offset() const { return offset_; }
    // Whether a G or M word with a number has begun before `limit`, or may still complete: one
    // whose letter lies before it and whose number has not ended yet.
    [[nodiscard]] bool machineWordBefore(qint64 limit) const;
    [[nodiscard]] bool machineWordPendingBefore(qint64 limit) const;

private:
    enum class State : std::uint8_t { between, letter, sign, number, parenComment, lineComment, skipLine };

    void startWord(char letter, qint64 at);
    void addDigit(char digit);
    void endWord();
    void endComment();
    void endLine();
    void keepCommentByte(char byte);
    void keepText(char byte);

    GcodeInterpreter& interpreter_;
    State state_ = State::between;
    qint64 offset_ = 0;
    qint64 lineLength_ = 0;
    bool lineHasContent_ = false;
    bool overlong_ = false;
    bool keepingComment_ = false;

    // The word being read.
    char letter_ = 0;
    qint64 letterAt_ = 0;
    bool negative_ = false;
    bool point_ = false;
    bool digits_ = false;
    bool fraction_ = false;
    std::uint64_t mantissa_ = 0;
    int exponent_ = 0;
    qint64 whole_ = 0;
    bool keepingText_ = false;
    std::array<char, 32> text_{};
    qsizetype textLength_ = 0;

    std::array<char, commentBytesKept> comment_{};
    qsizetype commentLength_ = 0;

    qint64 firstMachineWordAt_ = -1;
};

} // namespace quorvel
