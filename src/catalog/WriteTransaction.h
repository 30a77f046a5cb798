#pragma once
// One multi-statement write as a single "BEGIN IMMEDIATE" ... "COMMIT": the
// write lock is taken at the start, so the body never meets a busy upgrade
// half-way, and any failure rolls everything back and is raised again.
#include "SQLiteConnection.h"

#include <utility>

namespace qm {

// The body in a transaction opened with `begin`; committed when it returns,
// rolled back when it raises.
template <class F>
void inTransaction(SQLiteConnection& c, const QString& begin, F&& body)
{
    c.exec(begin);
    try {
        body();
        c.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // The first error is the one worth reporting; a failed rollback adds
        // nothing to it.
        try {
            c.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

template <class F>
void inWriteTransaction(SQLiteConnection& c, F&& body)
{
    inTransaction(c, QStringLiteral("BEGIN IMMEDIATE"), std::forward<F>(body));
}

// Several reads from one snapshot: a deferred "BEGIN" ... "COMMIT".
template <class F>
void inReadTransaction(SQLiteConnection& c, F&& body)
{
    inTransaction(c, QStringLiteral("BEGIN"), std::forward<F>(body));
}

} // namespace qm
