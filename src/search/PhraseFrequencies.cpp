/*
 * Adds up, for one full-text row, the column weights of each phrase's instances, and hands the
 * sums over as a blob of native uint32_t values in phrase order. A connection needs install before
 * its statements can name the function; read unpacks the value.
 */
#include "PhraseFrequencies.h"

#include "AcceleratorIndex.h"
#include "FullTextTokenizer.h"
#include "SQLiteConnection.h"

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace qm::PhraseFrequencies {

const char* const name = "qm_phrase_freqs";

namespace {

void frequencies(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int, sqlite3_value**)
{
    const int nPhrase = api->xPhraseCount(fts);
    // Reused from row to row on a thread to spare allocations; assign zeroes it so no sums carry
    // over.
    thread_local std::vector<uint32_t> freq;
    freq.assign(size_t(std::max(0, nPhrase)), 0);
    int nInst = 0;
    int rc = api->xInstCount(fts, &nInst);
    for (int k = 0; rc == SQLITE_OK && k < nInst; ++k) {
        int phrase = 0, column = 0, offset = 0;
        rc = api->xInst(fts, k, &phrase, &column, &offset);
        // As bm25 adds them: each instance its column's weight (weights are
        // whole numbers, so the sum is the same in integers).
        if (rc == SQLITE_OK && phrase >= 0 && phrase < nPhrase)
            freq[size_t(phrase)] += column >= 0 && column < 6 ? uint32_t(AcceleratorIndex::columnWeights[column]) : 1u;
    }
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(ctx, rc);
        return;
    }
    // SQLite copies the bytes here, since the next row overwrites the buffer.
    sqlite3_result_blob(ctx, freq.data(), int(freq.size() * sizeof(uint32_t)), SQLITE_TRANSIENT);
}

} // namespace

void install(SQLiteConnection& c)
{
    fts5_api* api = FullTextTokenizer::fts5Of(c.handle());
    if (api->xCreateFunction(api, name, nullptr, &frequencies, nullptr) != SQLITE_OK)
        throw std::runtime_error("the phrase frequencies function could not be registered");
}

bool read(const void* blob, int bytes, size_t phrases, uint32_t* freqs)
{
    // Two phrases take exactly 8 bytes; a null blob passes only for zero phrases.
    const size_t want = phrases * sizeof(uint32_t);
    if (bytes < 0 || size_t(bytes) != want || (want > 0 && !blob))
        return false;
    std::memcpy(freqs, blob, want);
    return true;
}

} // namespace qm::PhraseFrequencies
