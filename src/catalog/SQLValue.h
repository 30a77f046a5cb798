/*
 * Wraps a variant whose implicit constructors let callers pass plain C++ and Qt values. Integers
 * and booleans are all stored as int64_t, and type() tells which alternative is held.
 */
#pragma once
// A value bound to a statement parameter: integer, double, text, blob or null.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace qm {

class SQLValue {
public:
    // The order must match the alternatives of v_, because type() casts the variant's index
    // straight to this enum.
    enum class Type { Int, Double, Text, Blob, Null };

    SQLValue() : v_(std::monostate{}) {}
    SQLValue(std::nullptr_t) : v_(std::monostate{}) {}
    SQLValue(int i) : v_(int64_t(i)) {}
    SQLValue(unsigned i) : v_(int64_t(i)) {}
    SQLValue(long i) : v_(int64_t(i)) {}
    SQLValue(long long i) : v_(int64_t(i)) {}
    SQLValue(bool b) : v_(int64_t(b ? 1 : 0)) {}
    SQLValue(double d) : v_(d) {}
    SQLValue(const QString& s) : v_(s) {}
    SQLValue(QString&& s) : v_(std::move(s)) {}
    // Without this overload a string literal would convert to bool and be stored as 1.
    SQLValue(const char* s) : v_(QString::fromUtf8(s)) {}
    SQLValue(const QByteArray& b) : v_(b) {}

    // An absent optional binds NULL.
    template <class T>
    SQLValue(const std::optional<T>& o) : SQLValue()
    {
        // An optional holding 5 becomes an Int; an empty one keeps the null set by the delegated
        // constructor.
        if (o)
            *this = SQLValue(*o);
    }

    static SQLValue null() { return SQLValue(); }
    static SQLValue blob(const QByteArray& b) { return SQLValue(b); }

    Type type() const { return Type(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    int64_t toInt() const;
    double toDouble() const;
    QString toText() const;
    QByteArray toBlob() const;

    // Compares the alternative as well as the value, so integer 1 and double 1.0 differ.
    bool operator==(const SQLValue& other) const = default;

    using Storage = std::variant<int64_t, double, QString, QByteArray, std::monostate>;
    const Storage& storage() const { return v_; }

private:
    std::variant<int64_t, double, QString, QByteArray, std::monostate> v_;
};

} // namespace qm
