#pragma once
// One page of a search and what the search learnt on the way.
#include "CatalogRow.h"
#include "SearchQuery.h"

#include <QList>

#include <cstdint>

namespace qm {

struct SearchOutcome {
    // In display order. A first page may hold rows beyond the page size
    // that only meaning search found; rows of the substring fallback only
    // fill a short first page up to the page size.
    QList<CatalogRow> rows;
    // Capped: 100001 stands for more than 100000.
    int64_t total = 0;
    // The parsed query; meaning terms that found nothing are demoted to words.
    SearchQuery query;
    // Wall-clock seconds from the call to the outcome.
    double elapsed = 0;
    bool usedSubstringFallback = false;
    // What meaning search contributed: the merged list of the meaning-ranked
    // path, the number of meaning hits of the meaning option, else 0.
    int64_t semanticMatches = 0;
    // Names a regular expression could not be tested against within the
    // search's time budget (RegexBudget.h): neither matched nor unmatched.
    int64_t untestedNames = 0;

    // Paging is done on the page query alone, so rows added from meaning
    // hits or the substring fallback never shift the next page: the offset
    // the next page starts at, and the total of the page query (capped like
    // `total`) that says whether there is a next page.
    int64_t nextOffset = 0;
    int64_t pageTotal = 0;

    bool operator==(const SearchOutcome&) const = default;
};

} // namespace qm
