#pragma once
// The one text fold of the system: case- and accent-insensitive comparison
// keys without a locale. Full case folding, canonical decomposition, removal
// of combining marks, canonical recomposition. No compatibility mappings, so
// a full-width "％" stays what it is and never turns into a live "%".
#include <QString>

namespace qm::TextFold {

// Case and diacritics folded: "ÅNGSTRÖM" gives "angstrom".
QString fold(const QString& text);

// Only case folded (then canonically composed); accents are kept:
// "ÉMILE" gives "émile". The key of searches where accents matter but case
// does not.
QString foldCase(const QString& text);

// Only diacritics removed; case is kept.
QString stripDiacritics(const QString& text);

// True when every character is ASCII (below 0x80): such text needs no
// Unicode folding or normalisation.
bool isAscii(const QString& s);

// True when every character is printable ASCII (0x20 to 0x7E).
bool isPrintableAscii(const QString& text);

} // namespace qm::TextFold
