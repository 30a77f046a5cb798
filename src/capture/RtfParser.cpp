#include "RtfParser.h"

#include <unicode/ucnv.h>

#include <QSet>

#include <memory>
#include <vector>

namespace qm::RtfParser {

namespace {

// Real documents nest a few dozen groups at most; deeper groups are ignored
// whole rather than tracked.
constexpr int maxTrackedDepth = 256;
// \ucN beyond this is nonsense and would swallow the text that follows.
constexpr int maxFallbackChars = 16;

// Copied on entering a group, so a nested group inherits both values and its own changes are lost
// when it closes.
struct GroupState {
    bool skip = false; // inside a destination whose text is not document text
    int uc = 1;        // fallback characters after \uN
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Matched by exact, case-sensitive name wherever the word occurs in a group; the rest of that
// group is then left out.
const QSet<QByteArray>& skippedDestinations()
{
    static const QSet<QByteArray> names = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "objdata", "header", "headerl",
        "headerr", "headerf", "footer", "footerl", "footerr", "footerf", "fldinst", "datafield",
        "themedata", "colorschememapping", "latentstyles", "listtable", "listoverridetable", "revtbl",
        "rsidtbl", "generator", "xmlnsdecl", "datastore", "filetbl", "pgdsctbl", "nonshppict", "sp",
        "private", "bkmkstart", "bkmkend", "xe", "tc", "txe",
    };
    return names;
}

// Decodes the document's 8-bit text. Bytes are gathered until something
// else is written so that double-byte code pages decode as pairs.
class ByteDecoder {
public:
    // Tries several spellings because a converter may be known under just one of them: 1252 is
    // tried as windows-1252, cp1252 and ibm-1252. If none opens, converter_ stays empty and
    // flushInto falls back to 1252. Flush first, since pending bytes would otherwise be decoded in
    // the new code page.
    void setCodePage(int codePage)
    {
        converter_.reset();
        const QByteArray n = QByteArray::number(codePage);
        const QList<QByteArray> names = codePage == 65001 ? QList<QByteArray> {"UTF-8"}
            : codePage == 10000                           ? QList<QByteArray> {"macintosh"}
                                                          : QList<QByteArray> {"windows-" + n, "cp" + n, "ibm-" + n};
        for (const QByteArray& name : names) {
            UErrorCode status = U_ZERO_ERROR;
            UConverter* c = ucnv_open(name.constData(), &status);
            if (U_SUCCESS(status) && c) {
                converter_.reset(c);
                return;
            }
            if (c)
                ucnv_close(c);
        }
    }

    void add(char byte) { pending_.append(byte); }

    void flushInto(QString& out)
    {
        if (pending_.isEmpty())
            return;
        if (!converter_)
            setCodePage(1252);
        if (converter_) {
            // Room for two UTF-16 units per byte and a few spare; a conversion that still does not
            // fit reports an error and takes the Latin-1 path below.
            std::vector<UChar> buffer(size_t(pending_.size()) * 2 + 4);
            UErrorCode status = U_ZERO_ERROR;
            ucnv_reset(converter_.get());
            const int32_t n = ucnv_toUChars(converter_.get(), buffer.data(), int32_t(buffer.size()),
                                            pending_.constData(), int32_t(pending_.size()), &status);
            if (U_SUCCESS(status)) {
                out.append(QStringView(reinterpret_cast<const char16_t*>(buffer.data()), n));
                pending_.clear();
                return;
            }
        }
        // Latin-1 maps each byte to one character, so a failed conversion may show wrong
        // characters but loses no bytes.
        out.append(QString::fromLatin1(pending_));
        pending_.clear();
    }

private:
    struct Closer {
        void operator()(UConverter* c) const { ucnv_close(c); }
    };
    std::unique_ptr<UConverter, Closer> converter_;
    QByteArray pending_;
};

} // namespace

std::optional<QString> plainText(const QByteArray& rtf)
{
    const char* data = rtf.constData();
    const qsizetype size = rtf.size();
    qsizetype i = 0;
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    // The length is tested first so that the comparison has five bytes to look at; what follows
    // the five is not checked, so a version digit is optional.
    if (size - i < 5 || qstrncmp(data + i, "{\\rtf", 5) != 0)
        return std::nullopt;

    QString out;
    ByteDecoder decoder;
    std::vector<GroupState> stack;
    stack.reserve(64);
    GroupState state;
    int untracked = 0;     // groups opened beyond maxTrackedDepth
    int fallbackLeft = 0;  // fallback characters still to skip after \uN
    bool seenRoot = false; // the text after the document's closing brace is not part of it

    auto ignoring = [&] { return state.skip || untracked > 0 || !seenRoot; };
    // Fallback is counted down even where text is ignored, so the count stays in step with the
    // input.
    auto put = [&](char16_t c) {
        if (fallbackLeft > 0) {
            --fallbackLeft;
            return;
        }
        if (ignoring())
            return;
        decoder.flushInto(out);
        out.append(QChar(c));
    };
    auto putByte = [&](char b) {
        if (fallbackLeft > 0) {
            --fallbackLeft;
            return;
        }
        if (!ignoring())
            decoder.add(b);
    };

    while (i < size) {
        const char c = data[i];
        if (c == '{') {
            ++i;
            fallbackLeft = 0;
            decoder.flushInto(out);
            if (!seenRoot && stack.empty() && untracked == 0) {
                seenRoot = true;
                stack.push_back(state);
                continue;
            }
            // With 256 states saved, further groups are only counted. Their closing braces lower
            // the count again, so the stack still matches the tracked groups when it returns to
            // zero.
            if (untracked > 0 || int(stack.size()) >= maxTrackedDepth) {
                ++untracked;
                continue;
            }
            stack.push_back(state);
            continue;
        }
        if (c == '}') {
            ++i;
            fallbackLeft = 0;
            decoder.flushInto(out);
            if (untracked > 0) {
                --untracked;
                continue;
            }
            if (stack.empty())
                continue;
            // Brings back the state saved at the matching brace, which is how skip becomes false
            // again after a font table or picture.
            state = stack.back();
            stack.pop_back();
            if (stack.empty())
                break; // the document's own group is closed
            continue;
        }
        // Raw line breaks only wrap the source; line feeds in the result come from control words
        // such as \par. They do not use up fallback either.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            ++i;
            if (c == '\t')
                put(u'\t');
            else
                putByte(c);
            continue;
        }

        // A control word or symbol.
        ++i;
        if (i >= size)
            break;
        const char first = data[i];
        if (!isLetter(first)) {
            ++i;
            switch (first) {
            // Both digits are needed: \'e9 becomes 14 * 16 + 9 = 233. If either is bad, only the
            // backslash and quote are consumed and the rest is read as ordinary input. A valid
            // escape counts as one fallback character.
            case '\'': {
                const int hi = i < size ? hexValue(data[i]) : -1;
                const int lo = i + 1 < size ? hexValue(data[i + 1]) : -1;
                if (hi >= 0 && lo >= 0) {
                    i += 2;
                    putByte(char(hi * 16 + lo));
                }
                break;
            }
            case '\\': case '{': case '}':
                putByte(first);
                break;
            case '~':
                put(u'\u00A0');
                break;
            case '_':
                put(u'\u2011');
                break;
            // An escaped line break acts like \par. For CR LF the CR gives the line feed, and the
            // LF is dropped as a raw line break on the next round.
            case '\r': case '\n':
                put(u'\n');
                break;
            // Skips the rest of the group without looking at the destination's name.
            case '*':
                state.skip = true;
                break;
            default: // \- optional hyphen, \: index entry, \| formula: nothing to show
                if (fallbackLeft > 0)
                    --fallbackLeft;
                break;
            }
            continue;
        }

        const qsizetype wordStart = i;
        // The cap bounds the word's length; letters beyond 32 are left in the input and read as
        // text.
        while (i < size && isLetter(data[i]) && i - wordStart < 32)
            ++i;
        const QByteArray word(data + wordStart, i - wordStart);
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        if (i < size && data[i] == '-' && i + 1 < size && isDigit(data[i + 1])) {
            negative = true;
            ++i;
        }
        const qsizetype digitStart = i;
        // Digits after the tenth are consumed but not added, so param cannot overflow.
        while (i < size && isDigit(data[i])) {
            if (i - digitStart < 10)
                param = param * 10 + (data[i] - '0');
            hasParam = true;
            ++i;
        }
        if (negative)
            param = -param;
        // One space ends the control word and belongs to it; a second space is text.
        if (i < size && data[i] == ' ')
            ++i;

        // Handled before the fallback check, since raw data may contain braces and backslashes
        // that must not be parsed. With 200 bytes left, \bin5000 moves on by 200.
        if (word == "bin") {
            // Binary data is skipped whole, and never past the end.
            const long long n = hasParam && param > 0 ? param : 0;
            i += qsizetype(std::min<long long>(n, size - i));
            continue;
        }
        if (word == "u") {
            if (!hasParam)
                continue;
            const char16_t unit = char16_t(param < 0 ? param + 65536 : param);
            put(unit);
            fallbackLeft = state.uc;
            continue;
        }
        // A control word inside the fallback counts as one character and has no other effect, so a
        // \par here adds no line.
        if (fallbackLeft > 0) {
            --fallbackLeft;
            continue;
        }
        if (word == "uc") {
            state.uc = int(std::clamp<long long>(hasParam ? param : 1, 0, maxFallbackChars));
        } else if (word == "ansicpg") {
            if (hasParam && param > 0) {
                decoder.flushInto(out);
                decoder.setCodePage(int(param));
            }
        } else if (word == "mac") {
            decoder.flushInto(out);
            decoder.setCodePage(10000);
        } else if (word == "pc") {
            decoder.flushInto(out);
            decoder.setCodePage(437);
        } else if (word == "pca") {
            decoder.flushInto(out);
            decoder.setCodePage(850);
        } else if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
            put(u'\n');
        } else if (word == "tab" || word == "cell") {
            // Each cell ends with a tab and \row adds the line feed, so a row of two cells reads
            // a, tab, b, tab, line feed.
            put(u'\t');
        } else if (word == "emdash") {
            put(u'\u2014');
        } else if (word == "endash") {
            put(u'\u2013');
        } else if (word == "bullet") {
            put(u'\u2022');
        } else if (word == "lquote") {
            put(u'\u2018');
        } else if (word == "rquote") {
            put(u'\u2019');
        } else if (word == "ldblquote") {
            put(u'\u201C');
        } else if (word == "rdblquote") {
            put(u'\u201D');
        } else if (word == "emspace") {
            put(u'\u2003');
        } else if (word == "enspace") {
            put(u'\u2002');
        } else if (skippedDestinations().contains(word)) {
            state.skip = true;
        }
    }
    // Input cut off before its last closing brace can leave gathered bytes here; without this
    // flush they would be lost.
    decoder.flushInto(out);
    return out;
}

} // namespace qm::RtfParser
