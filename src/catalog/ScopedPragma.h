#pragma once
// A connection's setting that a pragma reads and sets as a number, changed
// for as long as this lives and put back as it was after.
#include "SQLiteConnection.h"

namespace qm {

class ScopedPragma {
public:
    ScopedPragma(SQLiteConnection& c, const char* name, int64_t value)
        : c_(c), name_(QString::fromLatin1(name)), was_(c.scalarInt(QStringLiteral("PRAGMA ") + name_))
    {
        c_.exec(QStringLiteral("PRAGMA %1=%2").arg(name_).arg(value));
    }
    ~ScopedPragma()
    {
        try {
            c_.exec(QStringLiteral("PRAGMA %1=%2").arg(name_).arg(was_));
        } catch (...) {
            // A pragma that sets a number does not fail on a sound connection.
        }
    }
    ScopedPragma(const ScopedPragma&) = delete;
    ScopedPragma& operator=(const ScopedPragma&) = delete;

private:
    SQLiteConnection& c_;
    const QString name_;
    const int64_t was_;
};

} // namespace qm
