#pragma once
// One multi-statement write as a single "BEGIN IMMEDIATE" ... "COMMIT": the
// write lock is taken at the start, so the body never meets a busy upgrade
// half-way, and any failure rolls everything back and is raised again.
#include "SQLiteConnection.h"

namespace qm {

template <class F>
void inWriteTransaction(SQLiteConnection& c, F&& body)
{
    c.exec(QStringLiteral("BEGIN IMMEDIATE"));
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

} // namespace qm
