#pragma once
// An auxiliary function of the full-text table for the accelerator's own
// connections: "qm_phrase_freqs(items_fts)" gives, for the row at hand,
// every phrase's frequency weighted by the relevance order's column
// weights, which is what bm25 adds up. The rest of bm25 (the row's length,
// the totals, the rows holding each phrase) the accelerator has at hand,
// so the statement reads neither the lengths table nor each phrase a
// second time over the whole table: for a phrase of several words that is
// most of what bm25 costs.
#include <cstddef>
#include <cstdint>

namespace qm {

class SQLiteConnection;

namespace PhraseFrequencies {

// The function's name as statements call it.
extern const char* const name;

// Registers the function on `c`; raises when FTS5 is not there.
void install(SQLiteConnection& c);

// One value of the function: `phrases` weighted frequencies. False when
// the value is not of that form.
bool read(const void* blob, int bytes, size_t phrases, uint32_t* freqs);

} // namespace PhraseFrequencies

} // namespace qm
