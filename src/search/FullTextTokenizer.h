#pragma once
// The catalog's full-text tokenizer ("unicode61" with "remove_diacritics 2",
// as items_fts declares it), taken from SQLite's own FTS5 on a connection,
// so that words held in memory are cut and folded exactly as the index
// holds them. Anything of our own would drift from it on some script.
//
// One instance per thread: SQLite's tokenizer keeps a work buffer.
#include <sqlite3.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <string_view>

namespace qm {

class SQLiteConnection;

class FullTextTokenizer {
public:
    // Raises std::runtime_error when FTS5 or its tokenizer is missing.
    explicit FullTextTokenizer(SQLiteConnection& c);
    ~FullTextTokenizer();
    FullTextTokenizer(const FullTextTokenizer&) = delete;
    FullTextTokenizer& operator=(const FullTextTokenizer&) = delete;

    // Each token of `utf8` in order, as the bytes the index stores.
    void tokenize(const QByteArray& utf8, const std::function<void(std::string_view)>& onToken) const;

    // The FTS5 interface of a connection; raises std::runtime_error when
    // there is none.
    static fts5_api* fts5Of(sqlite3* db);

private:
    fts5_tokenizer api_{};
    Fts5Tokenizer* tokenizer_ = nullptr;
};

} // namespace qm
