#pragma once
// The search context the registry gives: every device (label, tags,
// location and the text device words match against) and its volumes, so
// device: and location words in a query know what they name.
#include "SearchContext.h"
#include "SearchRequest.h"

namespace qm {

class RegistryStore;

SearchContext searchContextOf(const RegistryStore& registry);

// A search of `text` as the user would run it now: the registry's context,
// the user's calendar and the current time.
SearchRequest searchRequestFor(const QString& text, const RegistryStore& registry);

} // namespace qm
