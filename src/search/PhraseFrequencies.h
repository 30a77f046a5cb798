#pragma once
// An auxiliary function of the full-text table for the accelerator's own
// connections: "qm_phrase_freqs(items_fts, counts)" gives, for the row at
// hand, every phrase's frequency weighted by the relevance order's column
// weights (what bm25 adds up), and with `counts` nonzero also the number
// of full-text rows holding each phrase (what bm25's idf reads), counted
// once per statement. The rest of bm25 (the row's length, the totals) the
// accelerator's index holds, so the statement reads neither the lengths
// table nor, for a single phrase, the phrase a second time: for a phrase
// of several words that is most of what bm25 costs.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

class SQLiteConnection;

namespace PhraseFrequencies {

// The function's name as statements call it.
extern const char* const name;

// Registers the function on `c`; raises when FTS5 is not there.
void install(SQLiteConnection& c);

// One value of the function: `phrases` weighted frequencies, then, when
// counted, `phrases` row counts. False when the value is not of that form.
bool read(const void* blob, int bytes, size_t phrases, bool counted, uint32_t* freqs, int64_t* rows);

} // namespace PhraseFrequencies

} // namespace qm
