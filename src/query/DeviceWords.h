#pragma once
// Whether a word of the query names a device through its searchable text
// (label, location, notes, case number, vendor, model, tags). The word must
// start a word of that text, as the word search matches the start of a
// word: "arch" names "Archive 2", while "x" does not name a device whose
// vendor reads "0x1af4", which would make a one-letter query match every
// item of that device.
#include <QString>

namespace qm::DeviceWords {

// Both texts already folded alike.
bool startsAWord(const QString& foldedHaystack, const QString& foldedWord);

} // namespace qm::DeviceWords
