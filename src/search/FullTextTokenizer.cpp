/*
 * Borrows SQLite's own tokenizer through the FTS5 C interface. The constructor gets that interface
 * from the connection, finds unicode61 in it and makes one instance, which the destructor deletes.
 * tokenize() runs the instance over a text, and a C callback passes its tokens on to the caller's
 * function.
 */
#include "FullTextTokenizer.h"

#include "SQLiteConnection.h"

#include <stdexcept>

namespace qm {

namespace {

struct Sink {
    const std::function<void(std::string_view)>* onToken;
};

// The view borrows the tokenizer's bytes, so a receiver that keeps a token must copy it.
int onToken(void* ctx, int flags, const char* token, int n, int, int)
{
    // Colocated tokens (synonyms) take no position of their own; this
    // tokenizer never makes them, and they would not count as a position.
    if (!(flags & FTS5_TOKEN_COLOCATED))
        (*static_cast<Sink*>(ctx)->onToken)(std::string_view(token, size_t(n)));
    // Any other code would make xTokenize stop before the end of the text.
    return SQLITE_OK;
}

} // namespace

fts5_api* FullTextTokenizer::fts5Of(sqlite3* db)
{
    fts5_api* api = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error("FTS5 is not available");
    // The interface comes back through this bound pointer, not as a result column; SQLite hands it
    // over only under this exact type name. If nothing is written, `api` stays null and the check
    // below raises.
    sqlite3_bind_pointer(st, 1, reinterpret_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(st);
    sqlite3_finalize(st);
    if (!api)
        throw std::runtime_error("FTS5 is not available");
    return api;
}

FullTextTokenizer::FullTextTokenizer(SQLiteConnection& c)
{
    fts5_api* fts = fts5Of(c.handle());
    void* user = nullptr;
    if (fts->xFindTokenizer(fts, "unicode61", &user, &api_) != SQLITE_OK)
        throw std::runtime_error("the unicode61 tokenizer is not available");
    const char* args[] = {"remove_diacritics", "2"};
    if (api_.xCreate(user, args, 2, &tokenizer_) != SQLITE_OK)
        throw std::runtime_error("the unicode61 tokenizer could not be made");
}

FullTextTokenizer::~FullTextTokenizer()
{
    if (tokenizer_)
        api_.xDelete(tokenizer_);
}

void FullTextTokenizer::tokenize(const QByteArray& utf8, const std::function<void(std::string_view)>& onTokenFn) const
{
    // May live on the stack, as xTokenize makes its callbacks before it returns.
    Sink sink{&onTokenFn};
    api_.xTokenize(tokenizer_, &sink, FTS5_TOKENIZE_DOCUMENT, utf8.constData(), int(utf8.size()), onToken);
}

} // namespace qm
