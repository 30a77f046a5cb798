/*
 * Keeps one table of widget makers for the whole process; installing replaces all of it, not
 * single entries.
 */
#include "ResultsHosting.h"

namespace qm {

namespace {
ResultsHosting& table()
{
    static ResultsHosting hosting; // main thread only
    return hosting;
}
} // namespace

void ResultsHosting::install(ResultsHosting hosting) { table() = std::move(hosting); }

const ResultsHosting& ResultsHosting::current() { return table(); }

} // namespace qm
