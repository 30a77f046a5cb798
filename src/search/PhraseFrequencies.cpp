#include "PhraseFrequencies.h"

#include "AcceleratorIndex.h"
#include "FullTextTokenizer.h"
#include "SQLiteConnection.h"

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

namespace qm::PhraseFrequencies {

const char* const name = "qm_phrase_freqs";

namespace {

int countRow(const Fts5ExtensionApi*, Fts5Context*, void* count)
{
    ++*static_cast<int64_t*>(count);
    return SQLITE_OK;
}

void frequencies(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int nVal,
                 sqlite3_value** values)
{
    const int nPhrase = api->xPhraseCount(fts);
    const bool counts = nVal > 0 && sqlite3_value_int(values[0]) != 0;
    const std::vector<int64_t>* rows = nullptr;
    if (counts) {
        rows = static_cast<const std::vector<int64_t>*>(api->xGetAuxdata(fts, 0));
        if (!rows) {
            // As bm25 counts them: each phrase run over the whole table.
            auto* counted = new std::vector<int64_t>(size_t(nPhrase), 0);
            for (int i = 0; i < nPhrase; ++i) {
                const int rc = api->xQueryPhrase(fts, i, &(*counted)[size_t(i)], countRow);
                if (rc != SQLITE_OK) {
                    delete counted;
                    sqlite3_result_error_code(ctx, rc);
                    return;
                }
            }
            // On failure the data is deleted by the call itself.
            const int rc = api->xSetAuxdata(fts, counted, [](void* p) { delete static_cast<std::vector<int64_t>*>(p); });
            if (rc != SQLITE_OK) {
                sqlite3_result_error_code(ctx, rc);
                return;
            }
            rows = counted;
        }
    }
    thread_local std::vector<char> out;
    const size_t freqBytes = size_t(nPhrase) * sizeof(uint32_t);
    out.assign(freqBytes + (rows ? size_t(nPhrase) * sizeof(int64_t) : 0), 0);
    auto* freq = reinterpret_cast<uint32_t*>(out.data());
    int nInst = 0;
    int rc = api->xInstCount(fts, &nInst);
    for (int k = 0; rc == SQLITE_OK && k < nInst; ++k) {
        int phrase = 0, column = 0, offset = 0;
        rc = api->xInst(fts, k, &phrase, &column, &offset);
        // bm25 weighs a column it was given no weight for with 1.
        if (rc == SQLITE_OK && phrase >= 0 && phrase < nPhrase)
            freq[phrase] += column >= 0 && column < 6 ? uint32_t(AcceleratorIndex::columnWeights[column]) : 1u;
    }
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(ctx, rc);
        return;
    }
    if (rows)
        std::memcpy(out.data() + freqBytes, rows->data(), size_t(nPhrase) * sizeof(int64_t));
    sqlite3_result_blob(ctx, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

} // namespace

void install(SQLiteConnection& c)
{
    fts5_api* api = FullTextTokenizer::fts5Of(c.handle());
    if (api->xCreateFunction(api, name, nullptr, &frequencies, nullptr) != SQLITE_OK)
        throw std::runtime_error("the phrase frequencies function could not be registered");
}

bool read(const void* blob, int bytes, size_t phrases, bool counted, uint32_t* freqs, int64_t* rows)
{
    const size_t want = phrases * sizeof(uint32_t) + (counted ? phrases * sizeof(int64_t) : 0);
    if (bytes < 0 || size_t(bytes) != want || (want > 0 && !blob))
        return false;
    std::memcpy(freqs, blob, phrases * sizeof(uint32_t));
    if (counted)
        std::memcpy(rows, static_cast<const char*>(blob) + phrases * sizeof(uint32_t), phrases * sizeof(int64_t));
    return true;
}

} // namespace qm::PhraseFrequencies
