#pragma once
// The one error of the database layer. Its message is the database's own text
// (with the SQL excerpt the raising operation adds); the user sees it as
// "SQLite error: " + message. Errors mentioning "interrupted" are never shown.
#include <QString>

#include <stdexcept>

namespace qm {

class SQLiteError : public std::runtime_error {
public:
    explicit SQLiteError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& message() const { return message_; }
    QString description() const { return QStringLiteral("SQLite error: ") + message_; }
    bool isInterrupt() const { return message_.contains(QLatin1String("interrupted")); }

private:
    QString message_;
};

} // namespace qm
