#pragma once
// A small JSON value and writer of our own, for files whose bytes must not
// depend on a library's habits: keys in code-point order at every level,
// every "/" written "\/", numbers as the shortest decimal that reads back to
// the same double, and no null at all (an absent value is an absent member).
// Qt's writer sorts keys by UTF-16 unit, never escapes "/" and cannot lay
// out a document piece by piece, so exports and the stored attribute groups
// use this one.
//
// Strings are written as UTF-8. A text holding an unpaired surrogate (which
// UTF-8 cannot carry) is written with U+FFFD in its place, and appendString
// says so, so a caller that must not alter text can refuse it instead.
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace qm {

class JsonValue {
public:
    using Array = std::vector<JsonValue>;
    using Member = std::pair<QString, JsonValue>;
    using Object = std::vector<Member>; // written in code-point order of the keys

    JsonValue(bool v) : value_(v) {}
    JsonValue(int v) : value_(int64_t(v)) {}
    JsonValue(int64_t v) : value_(v) {}
    JsonValue(double v) : value_(v) {}
    JsonValue(QString v) : value_(std::move(v)) {}
    JsonValue(Array v) : value_(std::move(v)) {}
    JsonValue(Object v) : value_(std::move(v)) {}
    JsonValue(const char*) = delete; // say QStringLiteral, not a pointer that would become a bool

    bool isBool() const { return std::holds_alternative<bool>(value_); }
    bool isInteger() const { return std::holds_alternative<int64_t>(value_); }
    bool isDouble() const { return std::holds_alternative<double>(value_); }
    bool isString() const { return std::holds_alternative<QString>(value_); }
    bool isArray() const { return std::holds_alternative<Array>(value_); }
    bool isObject() const { return std::holds_alternative<Object>(value_); }

    bool toBool() const { return std::get<bool>(value_); }
    int64_t toInteger() const { return std::get<int64_t>(value_); }
    double toDouble() const { return std::get<double>(value_); }
    const QString& toString() const { return std::get<QString>(value_); }
    const Array& toArray() const { return std::get<Array>(value_); }
    const Object& toObject() const { return std::get<Object>(value_); }
    Object& toObject() { return std::get<Object>(value_); }

    // The member's value, or null when the object has none (or this is no object).
    const JsonValue* member(QStringView key) const;

    bool operator==(const JsonValue&) const = default;

private:
    std::variant<bool, int64_t, double, QString, Array, Object> value_;
};

namespace JsonText {

enum class Style {
    compact, // no whitespace at all
    pretty,  // one member or element per line, two spaces per level, ": " after keys
};

// The quoted, escaped UTF-8 form of a text appended to `out`: '"' and '\'
// escaped, "/" as "\/", \b \f \n \r \t, other control characters as \u00xx.
// False when the text held an unpaired surrogate (written as U+FFFD).
bool appendString(QByteArray& out, QStringView text);

// The shortest decimal that reads back to the same double (std::to_chars);
// a value that is not finite, which JSON cannot hold, is written as 0.
void appendNumber(QByteArray& out, double value);
void appendNumber(QByteArray& out, int64_t value);

void append(QByteArray& out, const JsonValue& value, Style style = Style::compact);
QByteArray toBytes(const JsonValue& value, Style style = Style::compact);

// The object's members in the order they are written (code-point order of
// the keys); already sorted members are left as they are.
void sortMembers(JsonValue::Object& members);

} // namespace JsonText

} // namespace qm
