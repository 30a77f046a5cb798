#pragma once
// Flattening an item's attribute groups into the words its full-text row
// indexes under `meta`. Only the display texts go in, never the group names
// or labels; labels starting with "_" hold raw values that are not meant to
// be searched, and very long texts (a full description, a raw dump) would
// drown the item's real words.
#include "AttributeGroups.h"

#include <QString>

namespace qm::JSONCoding {

// Texts longer than this many user-perceived characters are left out.
inline constexpr int maxSearchTextCharacters = 299;

// The texts of all groups, groups by name and entries by label in code-point
// order, joined with single spaces; empty texts keep their place.
QString searchText(const AttributeGroups& groups);

} // namespace qm::JSONCoding
