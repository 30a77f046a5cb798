#pragma once
// One SQLite database handle. It keeps a cache of prepared statements keyed by
// their SQL text (never evicted: only fixed texts are cached), binds SQLValue
// parameters, waits up to 15 s for locks, and registers the SQL functions
// regexp(pattern, text), cat_fold(text) and cat_fold_case(text).
//
// A connection is used by one queue at a time; the one call allowed from
// another thread is interrupt().
#include "SQLValue.h"
#include "SQLiteError.h"
#include "SearchStampSteps.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qm {

class SQLiteConnection {
public:
    class Statement;
    class EncodedParams;
    using StatementPtr = std::shared_ptr<Statement>;
    using Params = QList<SQLValue>;

    // Opens (creating when allowed) the file. Raises SQLiteError.
    // `unlocked`: the caller keeps the connection to one thread at a time
    // and calls nothing else on it from another thread while it works, bar
    // interrupt(); SQLite then takes no lock of its own on every call (one
    // per bound value, thousands per batch for the catalog's writer).
    enum class Locking { serialized, unlocked };
    // `vfs` names a registered VFS to open the file through; null, the default.
    SQLiteConnection(const QString& path, bool readOnly = false, Locking locking = Locking::serialized,
                     const char* vfs = nullptr);
    // Sets up SQLite for this program before it first initialises, which
    // any call into it may do (finding or registering a VFS among them):
    // called first by whatever calls it first.
    static void configureOnce();
    ~SQLiteConnection();
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    sqlite3* handle() const { return handle_; }
    const QString& path() const { return path_; }

    // Runs parameterless SQL (DDL, PRAGMAs, BEGIN/COMMIT/ROLLBACK).
    void exec(const QString& sql);

    // Prepares a statement; a cached one is handed out again reset and with
    // its bindings cleared.
    StatementPtr prepare(const QString& sql, bool cached = true);

    // Steps a cached statement to the end; returns the number of rows changed.
    int64_t run(const QString& sql, const Params& params = {});
    // run() for a statement a constraint may refuse: false then (the
    // statement changed nothing), and any other failure raises as run's.
    bool tryRun(const QString& sql, const Params& params = {});
    // The same with values encoded beforehand.
    int64_t run(const QString& sql, const EncodedParams& params);
    bool tryRun(const QString& sql, const EncodedParams& params);

    // Column 0 of the first row as an integer; 0 when there is no row.
    int64_t scalarInt(const QString& sql, const Params& params = {});

    // The row loop: prepares, binds, calls onRow for each row, then resets.
    // Raises "interrupted" or the database's message when stepping fails.
    template <class F>
    void query(const QString& sql, const Params& params, F&& onRow, bool cached = true);

    int64_t lastInsertRowId() const;
    int64_t changes() const;

    // The volume whose new items, from `firstID` on, have their full-text
    // rows made from their item rows at the end of the scan (set on the
    // catalog's writer connection only, by the catalog layer; see
    // CatalogBulkLoad.cpp).
    struct FullTextStage {
        QString device;
        QString volume;
        int64_t firstID = 0;
    };
    std::optional<FullTextStage> fullTextStage;

    // The catalog's writer: from now on every transaction that writes the
    // items table or its full-text index also gives the catalog's search
    // stamp (meta "searchStamp") a new random value, in the same transaction,
    // just before its COMMIT; a statement that writes them outside a
    // transaction gets a new stamp right after it. A copy of the search data
    // kept outside the database (the search index file) names the stamp it
    // was read at, and serves only while the catalog still has it.
    //
    // A prepared statement whose only writes are to the items' seen marks
    // (last_scan and last_seen, which no copy of the search data holds)
    // gives no new stamp, so a rescan that finds nothing changed leaves the
    // file current. What a statement writes is read from SQLite's own
    // account of it as it is prepared (the authorizer), never from its text;
    // SQL run through exec() always counts as a write.
    void watchSearchTables();
    static const QString searchStampKey;
    bool watchesSearchTables() const { return watchSearch_; }
    // The stamp's moves since the last call, oldest first (SearchStampSteps.h).
    std::vector<SearchStampStep> takeStampSteps() { return std::exchange(stampSteps_, {}); }

    // Cuts the statement running on this connection short. Safe from any thread.
    void interrupt();

    // The handle's current error text, or "closed".
    QString errorMessage() const;

    // Number of patterns regexp() has compiled on this connection (tests and
    // diagnostics).
    int regexCompileCount() const { return regexCompiles_.load(); }
    void countRegexCompile() { regexCompiles_.fetch_add(1); }

private:
    static void searchTableWritten(void* self, int op, const char* database, const char* table, long long rowid);
    static int authorize(void* self, int action, const char* table, const char* column, const char* database,
                         const char* trigger);
    // What the statement prepare() compiles writes of the items table.
    struct ItemWrites {
        bool seenMarks = false;
        bool other = false;
    };
    // Called after every statement run outside a transaction and at every
    // COMMIT and ROLLBACK.
    void stampIfWritten(bool committing);

    sqlite3* handle_ = nullptr;
    QString path_;
    bool watchSearch_ = false;
    bool searchWritten_ = false;     // in the open transaction
    bool searchWrittenBare_ = false; // by a statement outside any transaction
    ItemWrites* compiling_ = nullptr; // while prepare() compiles, on a watched connection
    bool seenMarksOnly_ = false;      // the statement being stepped writes only the seen marks
    std::vector<SearchStampStep> stampSteps_;
    std::unordered_map<QString, StatementPtr> cache_;
    std::atomic<int> regexCompiles_{0};
};

// A prepared statement. It holds its connection without keeping it alive, so
// it must not outlive it; releasing the last reference finalises it.
class SQLiteConnection::Statement {
public:
    Statement(sqlite3_stmt* stmt, SQLiteConnection* conn) : stmt_(stmt), conn_(conn) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* stmt() const { return stmt_; }
    SQLiteConnection* connection() const { return conn_; }

    // Binds element k to parameter k + 1. Texts are bound where they lie,
    // without SQLite's own copy: the statement keeps their UTF-8 until it is
    // reset or bound again.
    void bind(const Params& params);
    // The same for encoded values, which must outlive the statement's run.
    void bind(const EncodedParams& params);
    void reset();

    // One step: SQLITE_ROW, SQLITE_DONE or an error code.
    int step();

    bool isNull(int col) const;
    int64_t int64(int col) const;
    double real(int col) const;
    QString text(int col) const;
    QByteArray blob(int col) const;
    std::optional<int64_t> optInt64(int col) const;
    std::optional<double> optReal(int col) const;
    std::optional<QString> optText(int col) const;
    int columnCount() const;

private:
    friend class SQLiteConnection;
    sqlite3_stmt* stmt_;
    SQLiteConnection* conn_;
    std::vector<QByteArray> texts_;
    bool seenMarksOnly_ = false; // set by prepare(): its only writes are the items' seen marks
};

// Parameter values in the form SQLite binds them, texts already UTF-8, all in
// one buffer. Encoding is most of what binding costs and needs no
// connection, so a caller can do it on its own thread and leave the
// connection's thread only the binding. Binding gives each value exactly
// what binding its SQLValue gives.
class SQLiteConnection::EncodedParams {
public:
    EncodedParams() = default;
    explicit EncodedParams(const Params& params) { append(params); }

    void append(const SQLValue& value);
    void append(const Params& params);
    // Appends what a bound SQLValue of `v` would be; a text, or an absent
    // one, goes in without being made one first.
    template <class T>
    EncodedParams& operator<<(const T& v)
    {
        if constexpr (std::is_same_v<T, QString>)
            appendText(v);
        else if constexpr (std::is_same_v<T, std::optional<QString>>)
            v ? appendText(*v) : append(SQLValue());
        else
            append(SQLValue(v));
        return *this;
    }
    void reserve(qsizetype values);
    qsizetype size() const { return qsizetype(values_.size()); }
    // Values [first, first + count), sharing this one's buffer.
    EncodedParams slice(qsizetype first, qsizetype count) const;
    // Replace value k, which keeps its position.
    void setInt(qsizetype k, int64_t v);
    void setDouble(qsizetype k, double v);

private:
    friend class Statement;
    void appendText(const QString& text);
    enum class Kind : uint8_t { Int, Double, Text, Blob, EmptyBlob, Null };
    struct Value {
        Kind kind;
        union {
            int64_t i;
            double d;
            struct {
                qsizetype offset;
                qsizetype size;
            } bytes;
        };
    };
    std::vector<Value> values_;
    QByteArray buffer_;
};

namespace detail {
// Resets a statement and clears its bindings on every path out of a row loop.
class StatementGuard {
public:
    explicit StatementGuard(SQLiteConnection::Statement& s) : s_(s) {}
    ~StatementGuard() { s_.reset(); }

private:
    SQLiteConnection::Statement& s_;
};
[[noreturn]] void raiseStepError(SQLiteConnection& conn, int rc);
bool isRow(int rc);
bool isDone(int rc);
} // namespace detail

template <class F>
void SQLiteConnection::query(const QString& sql, const Params& params, F&& onRow, bool cached)
{
    StatementPtr st = prepare(sql, cached);
    st->bind(params);
    detail::StatementGuard guard(*st);
    int rc;
    while (detail::isRow(rc = st->step()))
        onRow(*st);
    if (!detail::isDone(rc))
        detail::raiseStepError(*this, rc);
}

} // namespace qm
