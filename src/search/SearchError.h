#pragma once
// The one error a search raises. Its message is written for the person who
// searched: a failing statement's database text names tables, columns and
// the SQL itself, which mean nothing to them, so that detail goes only to
// the "qm.search" debug log. A search that a newer one stopped carries the
// message "interrupted", which callers recognise and never show.
#include <QString>

#include <stdexcept>

namespace qm {

class SearchError : public std::runtime_error {
public:
    explicit SearchError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

    static inline const QString interrupted = QStringLiteral("interrupted");
    static inline const QString failed = QStringLiteral("The catalog could not answer this search.");

    const QString& message() const { return message_; }
    bool isInterrupt() const { return message_ == interrupted; }

private:
    QString message_;
};

} // namespace qm
