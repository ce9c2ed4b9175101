/*
 * Splits the bytes of a job into words, comments and line ends and passes them to the interpreter
 * in file order. feed() is a state machine whose whole state lives in members, so a chunk may end
 * in the middle of a number or comment. Numbers are built up digit by digit and turned into a
 * double in endWord(). finish() must follow the last feed(), or a last line without a newline is
 * lost.
 */
#include "gcode/GcodeLexer.h"

#include "gcode/GcodeInterpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorvel {

namespace {

// Powers of ten a double holds exactly, so that dividing by one rounds the number correctly.
constexpr std::array<double, 23> exactPowersOfTen{1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
    1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// One more digit below this limit gives at most 10^19 - 1, which still fits in 64 unsigned bits.
constexpr std::uint64_t mantissaLimit = 1'000'000'000'000'000'000ULL;
constexpr qint64 wholeLimit = 1'000'000'000'000'000LL;

bool isBlank(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\f' || byte == '\v';
}

bool isDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

bool isLetter(char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

} // namespace

// Bytes beyond the buffer are dropped, so a long word is shown cut short in the warnings.
inline void GcodeLexer::keepText(char byte)
{
    if (textLength_ < static_cast<qsizetype>(text_.size())) {
        text_[textLength_++] = byte;
    }
}

// "12.50" ends as mantissa 1250, exponent -2 and whole 12. Once the mantissa is full, further
// digits before the point raise the exponent and those after it are dropped. A zero after the
// point does not set fraction_, which makes G1.0 the same as G1.
inline void GcodeLexer::addDigit(char digit)
{
    const int value = digit - '0';
    digits_ = true;
    if (keepingText_) {
        keepText(digit);
    }
    if (!point_) {
        whole_ = whole_ < wholeLimit ? whole_ * 10 + value : wholeLimit;
    } else if (value != 0) {
        fraction_ = true;
    }
    if (mantissa_ < mantissaLimit) {
        mantissa_ = mantissa_ * 10 + static_cast<std::uint64_t>(value);
        if (point_) {
            --exponent_;
        }
    } else if (!point_) {
        ++exponent_;
    }
}

void GcodeLexer::feed(QByteArrayView bytes)
{
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char byte = data[i];
        if (byte == '\n') {
            endLine();
            continue;
        }
        // The newline was handled above and does not count towards the limit. Whatever was open is
        // closed once, then the rest of the line is skipped; the words before the limit still act.
        if (++lineLength_ > lineLimit) {
            if (!overlong_) {
                overlong_ = true;
                if (state_ == State::letter || state_ == State::sign || state_ == State::number) {
                    endWord();
                } else if (state_ == State::parenComment || state_ == State::lineComment) {
                    endComment();
                }
                state_ = State::skipLine;
            }
            continue;
        }
        switch (state_) {
        case State::letter:
            // Blanks may stand between a letter, its sign and its number, as in "X - 5", but a
            // blank after the number has begun ends the word.
            if (isBlank(byte)) {
                continue;
            }
            if (byte == '+' || byte == '-') {
                negative_ = byte == '-';
                keepText(byte);
                state_ = State::sign;
                continue;
            }
            [[fallthrough]];
        case State::sign:
            if (isBlank(byte)) {
                continue;
            }
            [[fallthrough]];
        case State::number:
            if (isDigit(byte)) {
                addDigit(byte);
                state_ = State::number;
                continue;
            }
            if (byte == '.' && !point_) {
                point_ = true;
                keepText(byte);
                state_ = State::number;
                continue;
            }
            // The byte that ends a word is not used up: it falls through to the next case, so the
            // X in "G1X5" starts a word of its own. A second point also ends the number.
            endWord();
            state_ = State::between;
            [[fallthrough]];
        case State::between:
            if (isLetter(byte)) {
                // Clearing bit 0x20 makes an ASCII letter upper case: 0x67 (g) becomes 0x47 (G).
                // The position counts from the start of the job, not of the chunk.
                startWord(static_cast<char>(byte & ~0x20), offset_ + i);
                lineHasContent_ = true;
                state_ = State::letter;
            } else if (isBlank(byte)) {
            } else if (byte == '(' || byte == ';') {
                lineHasContent_ = true;
                commentLength_ = 0;
                // Asked once as the comment opens, so the bytes of an unwanted comment are not
                // collected.
                keepingComment_ = interpreter_.wantsComments();
                state_ = byte == '(' ? State::parenComment : State::lineComment;
            } else {
                // A % that comes first on its line, blanks aside, makes the rest of the line
                // skipped. The test must come before lineHasContent_ is set below; elsewhere a %
                // is ignored like other stray bytes.
                if (byte == '%' && !lineHasContent_) {
                    state_ = State::skipLine;
                }
                lineHasContent_ = true;
            }
            continue;
        case State::parenComment:
            if (byte == ')') {
                endComment();
                state_ = State::between;
            } else {
                keepCommentByte(byte);
            }
            continue;
        case State::lineComment:
            keepCommentByte(byte);
            continue;
        case State::skipLine:
            continue;
        }
    }
    // Added after the loop, because offset_ + i above needs the offset of the chunk's first byte.
    offset_ += size;
}

// A job that ends in a newline has lineLength_ 0 here, so no empty extra line is counted.
void GcodeLexer::finish()
{
    if (lineLength_ > 0) {
        endLine();
    }
}

bool GcodeLexer::machineWordBefore(qint64 limit) const
{
    return firstMachineWordAt_ >= 0 && firstMachineWordAt_ < limit;
}

// Covers the G or M word still being read, which machineWordBefore() cannot see until endWord()
// runs. It may have no digit yet and so may still turn out not to count.
bool GcodeLexer::machineWordPendingBefore(qint64 limit) const
{
    return (state_ == State::letter || state_ == State::sign || state_ == State::number)
        && (letter_ == 'G' || letter_ == 'M') && letterAt_ < limit;
}

void GcodeLexer::startWord(char letter, qint64 at)
{
    letter_ = letter;
    letterAt_ = at;
    negative_ = false;
    point_ = false;
    digits_ = false;
    fraction_ = false;
    mantissa_ = 0;
    exponent_ = 0;
    whole_ = 0;
    // Words of these letters are known whenever they have a number, so their digits need no keeping.
    keepingText_ = !(letter == 'X' || letter == 'Y' || letter == 'Z' || letter == 'F' || letter == 'I' || letter == 'J'
        || letter == 'K' || letter == 'R' || letter == 'S' || letter == 'N' || letter == 'O' || letter == 'P'
        || letter == 'H' || letter == 'D');
    text_[0] = letter;
    textLength_ = 1;
}

void GcodeLexer::endWord()
{
    GcodeWord word;
    word.letter = letter_;
    word.hasNumber = digits_;
    // The sign is not part of code, so a negative number must not pass as whole, or G-1 would act
    // as G1.
    word.whole = digits_ && !fraction_ && !negative_;
    word.code = whole_;
    double value = static_cast<double>(mantissa_);
    if (exponent_ < 0) {
        // The table reaches 10^22, so the size check also keeps the index in range; smaller
        // exponents go through pow(). For "12.50" this is 1250 / 100 = 12.5.
        value = -exponent_ < static_cast<int>(exactPowersOfTen.size()) ? value / exactPowersOfTen[-exponent_]
                                                                       : value / std::pow(10.0, -exponent_);
    } else if (exponent_ > 0) {
        value *= std::pow(10.0, exponent_);
    }
    word.value = negative_ ? -value : value;
    // A number this large is passed on as missing, which makes the interpreter list the word as
    // unknown. Letters whose digits were not kept get their text rebuilt from the value for that
    // list.
    if (value > GcodeWord::numberLimit) {
        word.hasNumber = false;
        if (!keepingText_) {
            textLength_ = 1 + std::snprintf(text_.data() + 1, text_.size() - 1, "%s%.6g", negative_ ? "-" : "", value);
            // snprintf returns the length it wanted, not what it wrote, so the result is held to
            // what fits before the closing zero.
            textLength_ = std::min<qsizetype>(textLength_, static_cast<qsizetype>(text_.size()) - 1);
        }
    }
    // A view into text_, which the next word overwrites, so the receiver must copy what it keeps.
    word.text = QByteArrayView(text_.data(), textLength_);
    if (digits_ && (letter_ == 'G' || letter_ == 'M') && firstMachineWordAt_ < 0) {
        firstMachineWordAt_ = letterAt_;
    }
    interpreter_.word(word);
}

void GcodeLexer::endComment()
{
    if (keepingComment_) {
        interpreter_.comment(QByteArrayView(comment_.data(), commentLength_));
        keepingComment_ = false;
    }
}

// An open word is handed over before the interpreter ends its line, so it still belongs to this
// block. A parenthesis left open closes here too and does not run into the next line.
void GcodeLexer::endLine()
{
    switch (state_) {
    case State::letter:
    case State::sign:
    case State::number:
        endWord();
        break;
    case State::parenComment:
    case State::lineComment:
        endComment();
        break;
    case State::between:
    case State::skipLine:
        break;
    }
    if (overlong_) {
        interpreter_.overlongLine();
    }
    interpreter_.endLine();
    state_ = State::between;
    lineLength_ = 0;
    lineHasContent_ = false;
    overlong_ = false;
}

void GcodeLexer::keepCommentByte(char byte)
{
    if (keepingComment_ && commentLength_ < commentBytesKept) {
        comment_[commentLength_++] = byte;
    }
}

} // namespace quorvel
