/*
 * Turns a JsonValue tree into JSON bytes appended to a caller's buffer. append() and toBytes()
 * hand the root to appendValue(), which calls itself for nested arrays and objects and leaves
 * texts and numbers to appendString() and the appendNumber() pair. Objects may be filled in any
 * order, since keys are sorted while writing and the value itself stays unchanged. appendString()
 * reports a replaced surrogate to its direct caller only; appendValue() does not pass the result
 * on.
 */
#include "JsonText.h"

#include "TextUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qm {

namespace {

// Checks nothing, so the caller must not pass a surrogate; appendString() sees to that. U+00E9
// gives C3 A9: 0xE9 >> 6 is 3 and the low six bits are 0x29.
void appendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void newline(QByteArray& out, int depth)
{
    out += '\n';
    out.append(qsizetype(depth) * 2, ' ');
}

void appendValue(QByteArray& out, const JsonValue& v, JsonText::Style style, int depth)
{
    const bool pretty = style == JsonText::Style::pretty;
    if (v.isBool()) {
        out += v.toBool() ? "true" : "false";
    } else if (v.isInteger()) {
        JsonText::appendNumber(out, v.toInteger());
    } else if (v.isDouble()) {
        JsonText::appendNumber(out, v.toDouble());
    } else if (v.isString()) {
        JsonText::appendString(out, v.toString());
    } else if (v.isArray()) {
        const JsonValue::Array& a = v.toArray();
        out += '[';
        for (size_t i = 0; i < a.size(); ++i) {
            if (i)
                out += ',';
            if (pretty)
                newline(out, depth + 1);
            appendValue(out, a[i], style, depth + 1);
        }
        // An empty array stays "[]" in pretty style too; otherwise the bracket returns to the
        // indent of the array's own level.
        if (pretty && !a.empty())
            newline(out, depth);
        out += ']';
    } else {
        const JsonValue::Object& o = v.toObject();
        // Pointers are sorted, so the const object is neither copied nor reordered. Members with
        // equal keys are all written, in their stored order, because the sort is stable.
        std::vector<const JsonValue::Member*> members;
        members.reserve(o.size());
        for (const JsonValue::Member& m : o)
            members.push_back(&m);
        if (!std::is_sorted(members.begin(), members.end(),
                            [](const auto* a, const auto* b) { return codePointLess(a->first, b->first); }))
            std::stable_sort(members.begin(), members.end(),
                             [](const auto* a, const auto* b) { return codePointLess(a->first, b->first); });
        out += '{';
        for (size_t i = 0; i < members.size(); ++i) {
            if (i)
                out += ',';
            if (pretty)
                newline(out, depth + 1);
            JsonText::appendString(out, members[i]->first);
            out += pretty ? ": " : ":";
            appendValue(out, members[i]->second, style, depth + 1);
        }
        if (pretty && !members.empty())
            newline(out, depth);
        out += '}';
    }
}

} // namespace

// Searches in stored order, so the first of several equal keys wins. The pointer leads into the
// object's own vector and may dangle once members are added or removed.
const JsonValue* JsonValue::member(QStringView key) const
{
    if (!isObject())
        return nullptr;
    for (const Member& m : toObject())
        if (m.first == key)
            return &m.second;
    return nullptr;
}

namespace JsonText {

bool appendString(QByteArray& out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    bool lossless = true;
    out += '"';
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            default: out += char(c);
            }
            continue;
        }
        switch (c) {
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // D83D DE00 becomes U+1F600, written F0 9F 98 80. The step after it passes the low
            // half, which would otherwise come round again as a lone surrogate.
            appendUtf8(out, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            appendUtf8(out, 0xFFFD);
            lossless = false;
        } else {
            appendUtf8(out, c);
        }
    }
    out += '"';
    return lossless;
}

void appendNumber(QByteArray& out, double value)
{
    if (!std::isfinite(value)) {
        out += '0';
        return;
    }
    // The longest result, such as -2.2250738585072014e-308, takes 24 characters, so the conversion
    // cannot run out of room. to_chars writes no terminating zero, hence the length taken from
    // r.ptr.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr - buf);
}

// Kept apart from the double overload so that integers past 2^53 keep every digit.
void appendNumber(QByteArray& out, int64_t value)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr - buf);
}

void append(QByteArray& out, const JsonValue& value, Style style)
{
    appendValue(out, value, style, 0);
}

QByteArray toBytes(const JsonValue& value, Style style)
{
    QByteArray out;
    append(out, value, style);
    return out;
}

// Sorts this one level only; objects nested in the values keep their order. Members move, so a
// pointer got from member() earlier may then show another member's value.
void sortMembers(JsonValue::Object& members)
{
    auto less = [](const JsonValue::Member& a, const JsonValue::Member& b) { return codePointLess(a.first, b.first); };
    if (!std::is_sorted(members.begin(), members.end(), less))
        std::stable_sort(members.begin(), members.end(), less);
}

} // namespace JsonText

} // namespace qm
