/*
 * Holds one list of steps per thread: storing replaces it whole, taking it leaves it empty.
 */
#include "SearchStampSteps.h"

#include <utility>

namespace qm::SearchStampSteps {

namespace {

thread_local std::vector<SearchStampStep> tSteps;

} // namespace

void keep(std::vector<SearchStampStep>&& steps)
{
    tSteps = std::move(steps);
}

std::vector<SearchStampStep> take()
{
    return std::exchange(tSteps, {});
}

} // namespace qm::SearchStampSteps
