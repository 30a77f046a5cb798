#pragma once
// What a results list needs from the application around it: the search
// field's options, the devices the compiler should know, the plain-English
// reading of the typed text, the folder scope, and the catalog to search.
// The application's coordinator implements it; tests give their own. It
// lives on the main thread and outlives every results list that uses it.
#include "CalendarSettings.h"
#include "SearchContext.h"
#include "SearchFolderScope.h"
#include "SearchOptions.h"
#include "SearchOutcome.h"
#include "SearchRequest.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace qm {

class SearchHost {
public:
    virtual ~SearchHost() = default;

    virtual SearchOptions searchOptions() const = 0;
    virtual SearchContext searchContext() const = 0;
    // The text to search for: trimmed, and rewritten by the plain-English
    // rules where they apply.
    virtual QString interpretSearchText(const QString& text) = 0;
    virtual std::optional<SearchFolderScope> searchFolderScope() const = 0;
    // One page; the future finishes with the outcome or the search's error.
    virtual QFuture<SearchOutcome> search(const SearchRequest& request, int limit, int offset) = 0;

    // The user's calendar and the current instant (seconds since 1970).
    virtual CalendarSettings calendar() const { return CalendarSettings::current(); }
    virtual double now() const;
};

} // namespace qm
