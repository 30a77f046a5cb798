#include "SQLiteConnection.h"

#include <algorithm>
#include <cstring>

#include "RegexBudget.h"
#include "TextFold.h"
#include "TextUtil.h"

#include <sqlite3.h>
#include <unicode/uregex.h>

namespace qm {

namespace {

// regexp() gives up on one name after roughly this many ICU match steps
// (each on the order of a millisecond), and on the rest of the names once
// the search's time budget is spent (RegexBudget.h); a name not tested
// answers no match and is counted as untested, never as unmatched.
constexpr int32_t kRegexTimeLimit = 200;
constexpr int32_t kRegexStackLimit = 1 << 20;
constexpr int kRegexMaxUnits = 4096;

// The compiled pattern of one regexp() statement execution (`re` empty when
// the pattern did not compile), with the budget it tests within: the one
// set on this thread as it began, else one of its own.
struct RegexBox {
    URegularExpression* re = nullptr;
    std::shared_ptr<RegexBudget> budget;
    int64_t untested = 0;
    ~RegexBox()
    {
        if (re)
            uregex_close(re);
        if (budget)
            budget->noteStatement(untested);
    }
};

void destroyRegexBox(void* p)
{
    delete static_cast<RegexBox*>(p);
}

QString excerpt(const QString& sql, int n)
{
    // Cut on a code-point boundary so the excerpt stays valid text.
    QString out;
    int count = 0;
    for (qsizetype i = 0; i < sql.size() && count < n; ++count) {
        if (sql.at(i).isHighSurrogate() && i + 1 < sql.size() && sql.at(i + 1).isLowSurrogate()) {
            out.append(sql.mid(i, 2));
            i += 2;
        } else {
            out.append(sql.at(i));
            i += 1;
        }
    }
    return out;
}

void catFoldFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int len = sqlite3_value_bytes(argv[0]);
    const QByteArray folded = TextFold::fold(QString::fromUtf8(bytes, len)).toUtf8();
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// cat_fold_case(text): letter case folded, accents kept (TextFold::foldCase).
void catFoldCaseFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int len = sqlite3_value_bytes(argv[0]);
    const QByteArray folded = TextFold::foldCase(QString::fromUtf8(bytes, len)).toUtf8();
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

void regexpFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 2) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    auto* box = static_cast<RegexBox*>(sqlite3_get_auxdata(ctx, 0));
    bool fresh = false;
    if (!box) {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            sqlite3_result_int(ctx, 0);
            return;
        }
        const auto* pbytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const QString pattern = QString::fromUtf8(pbytes, sqlite3_value_bytes(argv[0]));
        box = new RegexBox;
        fresh = true;
        auto* conn = static_cast<SQLiteConnection*>(sqlite3_user_data(ctx));
        box->budget = RegexBudget::current() ? RegexBudget::current() : std::make_shared<RegexBudget>();
        UErrorCode status = U_ZERO_ERROR;
        UParseError perr;
        URegularExpression* re = uregex_open(reinterpret_cast<const UChar*>(pattern.utf16()),
                                             int32_t(pattern.size()), 0, &perr, &status);
        if (U_SUCCESS(status) && re) {
            uregex_setTimeLimit(re, kRegexTimeLimit, &status);
            uregex_setStackLimit(re, kRegexStackLimit, &status);
            box->re = re;
        } else if (re) {
            uregex_close(re);
        }
        if (conn)
            conn->countRegexCompile();
    }

    int result = 0;
    if (box->re && box->budget->spent()) {
        ++box->untested;
    } else if (box->re) {
        // Only the first 4096 UTF-16 units are searched. Each unit takes at
        // most three UTF-8 bytes, so decoding that many bytes is enough.
        const auto* tbytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
        const int tlen = sqlite3_value_bytes(argv[1]);
        QString text = QString::fromUtf8(tbytes, std::min(tlen, kRegexMaxUnits * 3));
        if (text.size() > kRegexMaxUnits)
            text.truncate(kRegexMaxUnits);
        UErrorCode status = U_ZERO_ERROR;
        uregex_setText(box->re, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
        if (U_SUCCESS(status)) {
            const UBool found = uregex_find(box->re, 0, &status);
            // A time-out or stack overflow answers no match, as a name not tested.
            result = (U_SUCCESS(status) && found) ? 1 : 0;
            if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW)
                ++box->untested;
        }
        // The text buffer dies with this call; detach it from the matcher.
        UErrorCode ignore = U_ZERO_ERROR;
        static const UChar empty[1] = {0};
        uregex_setText(box->re, empty, 0, &ignore);
    }
    // Hand the box to SQLite last: it may destroy it at once when the pattern
    // is not constant for the statement.
    if (fresh)
        sqlite3_set_auxdata(ctx, 0, box, destroyRegexBox);
    sqlite3_result_int(ctx, result);
}

} // namespace

void SQLiteConnection::configureOnce()
{
    // Memory statistics take one process-wide mutex on every allocation, which
    // the writer and the readers then fight over; nothing here reads them.
    // This must happen before SQLite initialises.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

SQLiteConnection::SQLiteConnection(const QString& path, bool readOnly, Locking locking, const char* vfs)
    : path_(path)
{
    configureOnce();
    // Our paths are absolute, so only a URI (SQLiteUri.h) starts "file:".
    const bool uri = path.startsWith(QLatin1String("file:"));
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) |
                      (locking == Locking::unlocked ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX) |
                      (uri ? SQLITE_OPEN_URI : 0);
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &db, flags, vfs);
    if (rc != SQLITE_OK || !db) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db))
                                   : QStringLiteral("open failed (%1)").arg(rc);
        if (db)
            sqlite3_close_v2(db);
        throw SQLiteError(message);
    }
    handle_ = db;
    sqlite3_busy_timeout(db, 15000);
    const int fnFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "regexp", 2, fnFlags, this, regexpFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "cat_fold", 1, fnFlags, nullptr, catFoldFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "cat_fold_case", 1, fnFlags, nullptr, catFoldCaseFunction, nullptr, nullptr,
                               nullptr);
}

SQLiteConnection::~SQLiteConnection()
{
    cache_.clear();
    if (handle_)
        sqlite3_close_v2(handle_);
}

QString SQLiteConnection::errorMessage() const
{
    return handle_ ? QString::fromUtf8(sqlite3_errmsg(handle_)) : QStringLiteral("closed");
}

const QString SQLiteConnection::searchStampKey = QStringLiteral("searchStamp");

namespace {
// A COMMIT runs on this thread (the update hook is called on the thread of
// the statement that wrote).
thread_local bool tCommitting = false;
} // namespace

void SQLiteConnection::watchSearchTables()
{
    watchSearch_ = true;
    if (handle_) {
        sqlite3_update_hook(handle_, &SQLiteConnection::searchTableWritten, this);
        sqlite3_set_authorizer(handle_, &SQLiteConnection::authorize, this);
    }
}

// Called as a statement is compiled, once for every table and column it
// reads or writes. It only takes notes, and only for the statement
// prepare() compiles (not for a recompile after a schema change, which
// compiles the same text, nor for exec()); it never refuses anything.
int SQLiteConnection::authorize(void* self, int action, const char* table, const char* column, const char*,
                                const char*)
{
    ItemWrites* writes = static_cast<SQLiteConnection*>(self)->compiling_;
    if (!writes || !table || std::strcmp(table, "items") != 0)
        return SQLITE_OK;
    if (action == SQLITE_UPDATE && column
        && (std::strcmp(column, "last_scan") == 0 || std::strcmp(column, "last_seen") == 0))
        writes->seenMarks = true;
    else if (action == SQLITE_UPDATE || action == SQLITE_INSERT || action == SQLITE_DELETE)
        writes->other = true;
    return SQLITE_OK;
}

void SQLiteConnection::searchTableWritten(void* self, int, const char*, const char* table, long long)
{
    // Only flags here: the hook may not use the connection.
    auto* c = static_cast<SQLiteConnection*>(self);
    // At COMMIT the full-text index writes out the terms it kept in memory;
    // the rows they came from were written (and so stamped) before it.
    if (tCommitting || (std::strcmp(table, "items") != 0 && std::strncmp(table, "items_fts", 9) != 0))
        return;
    // When a scan last saw an item is in no copy of the search data.
    if (c->seenMarksOnly_ && std::strcmp(table, "items") == 0)
        return;
    if (sqlite3_get_autocommit(c->handle_))
        c->searchWrittenBare_ = true;
    else
        c->searchWritten_ = true;
}

void SQLiteConnection::stampIfWritten(bool committing)
{
    if (!watchSearch_)
        return;
    const bool due = committing ? searchWritten_ : searchWrittenBare_;
    if (committing)
        searchWritten_ = false;
    searchWrittenBare_ = false;
    if (!due || !handle_)
        return;
    QString message;
    // The move is read by plain reads on either side: a statement that
    // opens a savepoint (RETURNING) would have the full-text index write
    // out its pending terms here, after the flags were taken.
    SearchStampStep step;
    const QString current = QStringLiteral("SELECT value FROM meta WHERE key=?");
    query(current, {searchStampKey}, [&](Statement& r) { step.from = r.blob(0); });
    SQLiteConnection::StatementPtr st =
        prepare(QStringLiteral("INSERT OR REPLACE INTO meta(key,value) VALUES(?, lower(hex(randomblob(8))))"), true);
    st->bind({searchStampKey});
    int rc;
    while ((rc = st->step()) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        message = errorMessage();
    st->reset();
    if (!message.isEmpty())
        throw SQLiteError(message);
    query(current, {searchStampKey}, [&](Statement& r) { step.to = r.blob(0); });
    stampSteps_.push_back(std::move(step));
}

void SQLiteConnection::exec(const QString& sql)
{
    char* err = nullptr;
    int rc = SQLITE_MISUSE;
    const size_t steps = stampSteps_.size();
    if (handle_ && watchSearch_) {
        // The stamp changes inside the transaction it stands for, so no
        // reader ever sees the new rows with the old stamp.
        if (sql.startsWith(QLatin1String("COMMIT")) || sql.startsWith(QLatin1String("END")))
            stampIfWritten(true);
        else if (sql == QLatin1String("ROLLBACK"))
            searchWritten_ = false;
    }
    if (handle_) {
        const QByteArray text = sql.toUtf8();
        tCommitting = watchSearch_ && (sql.startsWith(QLatin1String("COMMIT")) || sql.startsWith(QLatin1String("END")));
        rc = sqlite3_exec(handle_, text.constData(), nullptr, nullptr, &err);
        tCommitting = false;
    }
    if (rc == SQLITE_OK) {
        if (watchSearch_ && searchWrittenBare_)
            stampIfWritten(false);
        return;
    }
    // A COMMIT that failed moved no stamp.
    stampSteps_.resize(std::min(steps, stampSteps_.size()));
    QString message;
    if (err)
        message = QString::fromUtf8(err);
    else
        message = errorMessage();
    sqlite3_free(err);
    throw SQLiteError(message + QStringLiteral(" in: ") + excerpt(sql, 120));
}

SQLiteConnection::StatementPtr SQLiteConnection::prepare(const QString& sql, bool cached)
{
    if (cached) {
        auto it = cache_.find(sql);
        if (it != cache_.end()) {
            it->second->reset();
            return it->second;
        }
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = SQLITE_MISUSE;
    ItemWrites writes;
    if (handle_) {
        const QByteArray text = sql.toUtf8();
        if (watchSearch_)
            compiling_ = &writes;
        rc = sqlite3_prepare_v2(handle_, text.constData(), int(text.size()), &stmt, nullptr);
        compiling_ = nullptr;
    }
    if (rc != SQLITE_OK || !stmt) {
        if (stmt)
            sqlite3_finalize(stmt);
        throw SQLiteError(errorMessage() + QStringLiteral(" preparing: ") + excerpt(sql, 160));
    }
    auto st = std::make_shared<Statement>(stmt, this);
    st->seenMarksOnly_ = writes.seenMarks && !writes.other;
    if (cached)
        cache_.emplace(sql, st);
    return st;
}

namespace {

// Steps `st` to the end and resets it, even on failure, so a failed
// statement never keeps its lock or an interrupt state into the next use of
// the connection; SQLITE_DONE, or the failing code with `message` set.
int stepToEnd(SQLiteConnection& c, SQLiteConnection::Statement& st, QString& message)
{
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        message = rc == SQLITE_INTERRUPT ? QStringLiteral("interrupted") : c.errorMessage();
    st.reset();
    return rc;
}

} // namespace

namespace {

// A cached statement prepared, bound and stepped to the end: its result code.
template <class P>
int runToEnd(SQLiteConnection& c, const QString& sql, const P& params, QString& message)
{
    SQLiteConnection::StatementPtr st = c.prepare(sql, true);
    st->bind(params);
    return stepToEnd(c, *st, message);
}

// tryRun's outcome: true when done, false when a constraint refused it.
bool refusedOrDone(int rc, const QString& message)
{
    if (rc == SQLITE_DONE)
        return true;
    if ((rc & 0xff) == SQLITE_CONSTRAINT)
        return false;
    throw SQLiteError(message);
}

} // namespace

int64_t SQLiteConnection::run(const QString& sql, const Params& params)
{
    QString message;
    if (runToEnd(*this, sql, params, message) != SQLITE_DONE)
        throw SQLiteError(message);
    // The statement's own count, not the stamp's.
    const int64_t changed = changes();
    if (searchWrittenBare_)
        stampIfWritten(false);
    return changed;
}

int64_t SQLiteConnection::run(const QString& sql, const EncodedParams& params)
{
    QString message;
    if (runToEnd(*this, sql, params, message) != SQLITE_DONE)
        throw SQLiteError(message);
    // The statement's own count, not the stamp's.
    const int64_t changed = changes();
    if (searchWrittenBare_)
        stampIfWritten(false);
    return changed;
}

bool SQLiteConnection::tryRun(const QString& sql, const Params& params)
{
    QString message;
    const int rc = runToEnd(*this, sql, params, message);
    if (searchWrittenBare_)
        stampIfWritten(false);
    return refusedOrDone(rc, message);
}

bool SQLiteConnection::tryRun(const QString& sql, const EncodedParams& params)
{
    QString message;
    const int rc = runToEnd(*this, sql, params, message);
    if (searchWrittenBare_)
        stampIfWritten(false);
    return refusedOrDone(rc, message);
}

int64_t SQLiteConnection::scalarInt(const QString& sql, const Params& params)
{
    StatementPtr st = prepare(sql, true);
    st->bind(params);
    std::optional<int64_t> first;
    int rc;
    while ((rc = st->step()) == SQLITE_ROW) {
        if (!first)
            first = st->int64(0);
    }
    QString message;
    if (rc != SQLITE_DONE && rc != SQLITE_INTERRUPT)
        message = errorMessage();
    st->reset();
    if (rc == SQLITE_INTERRUPT)
        throw SQLiteError(QStringLiteral("interrupted"));
    if (rc != SQLITE_DONE)
        throw SQLiteError(message);
    return first.value_or(0);
}

int64_t SQLiteConnection::lastInsertRowId() const
{
    return handle_ ? sqlite3_last_insert_rowid(handle_) : 0;
}

int64_t SQLiteConnection::changes() const
{
    return handle_ ? sqlite3_changes64(handle_) : 0;
}

void SQLiteConnection::interrupt()
{
    if (handle_)
        sqlite3_interrupt(handle_);
}

SQLiteConnection::Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

void SQLiteConnection::Statement::bind(const Params& params)
{
    if (!texts_.empty()) {
        sqlite3_clear_bindings(stmt_);
        texts_.clear();
    }
    for (int k = 0; k < params.size(); ++k) {
        const int idx = k + 1;
        const SQLValue::Storage& v = params[k].storage();
        if (auto i = std::get_if<int64_t>(&v)) {
            sqlite3_bind_int64(stmt_, idx, *i);
        } else if (auto d = std::get_if<double>(&v)) {
            sqlite3_bind_double(stmt_, idx, *d);
        } else if (auto s = std::get_if<QString>(&v)) {
            // Explicit length: a text with an embedded NUL is stored whole.
            // Moving the array keeps its bytes where they are.
            texts_.push_back(s->toUtf8());
            const QByteArray& utf8 = texts_.back();
            sqlite3_bind_text64(stmt_, idx, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_STATIC,
                                SQLITE_UTF8);
        } else if (auto b = std::get_if<QByteArray>(&v)) {
            // A null pointer would bind NULL; an empty buffer must stay an
            // empty blob.
            if (b->isEmpty())
                sqlite3_bind_zeroblob(stmt_, idx, 0);
            else
                sqlite3_bind_blob64(stmt_, idx, b->constData(), sqlite3_uint64(b->size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(stmt_, idx);
        }
    }
}

void SQLiteConnection::Statement::bind(const EncodedParams& params)
{
    if (!texts_.empty()) {
        sqlite3_clear_bindings(stmt_);
        texts_.clear();
    }
    const char* bytes = params.buffer_.constData();
    int idx = 0;
    for (const EncodedParams::Value& v : params.values_) {
        ++idx;
        switch (v.kind) {
        case EncodedParams::Kind::Int:
            sqlite3_bind_int64(stmt_, idx, v.i);
            break;
        case EncodedParams::Kind::Double:
            sqlite3_bind_double(stmt_, idx, v.d);
            break;
        case EncodedParams::Kind::Text:
            sqlite3_bind_text64(stmt_, idx, bytes + v.bytes.offset, sqlite3_uint64(v.bytes.size), SQLITE_STATIC,
                                SQLITE_UTF8);
            break;
        case EncodedParams::Kind::Blob:
            sqlite3_bind_blob64(stmt_, idx, bytes + v.bytes.offset, sqlite3_uint64(v.bytes.size), SQLITE_STATIC);
            break;
        case EncodedParams::Kind::EmptyBlob:
            sqlite3_bind_zeroblob(stmt_, idx, 0);
            break;
        case EncodedParams::Kind::Null:
            sqlite3_bind_null(stmt_, idx);
            break;
        }
    }
}

namespace {

// A text's UTF-8 bytes at the end of `buffer`. ASCII, most of what a scan
// writes, is narrowed in place; anything else goes through the converter.
void appendUtf8(QByteArray& buffer, const QString& text)
{
    if (!TextFold::isAscii(text)) {
        buffer += text.toUtf8();
        return;
    }
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    const qsizetype at = buffer.size();
    buffer.resize(at + n);
    char* out = buffer.data() + at;
    for (qsizetype k = 0; k < n; ++k)
        out[k] = char(units[k]);
}

} // namespace

void SQLiteConnection::EncodedParams::append(const SQLValue& value)
{
    Value out;
    const SQLValue::Storage& v = value.storage();
    if (auto i = std::get_if<int64_t>(&v)) {
        out.kind = Kind::Int;
        out.i = *i;
    } else if (auto d = std::get_if<double>(&v)) {
        out.kind = Kind::Double;
        out.d = *d;
    } else if (auto s = std::get_if<QString>(&v)) {
        appendText(*s);
        return;
    } else if (auto b = std::get_if<QByteArray>(&v)) {
        // As for a bound SQLValue: an empty buffer stays an empty blob, not NULL.
        out.kind = b->isEmpty() ? Kind::EmptyBlob : Kind::Blob;
        out.bytes.offset = buffer_.size();
        buffer_ += *b;
        out.bytes.size = b->size();
    } else {
        out.kind = Kind::Null;
    }
    values_.push_back(out);
}

void SQLiteConnection::EncodedParams::appendText(const QString& text)
{
    Value out;
    out.kind = Kind::Text;
    out.bytes.offset = buffer_.size();
    appendUtf8(buffer_, text);
    out.bytes.size = buffer_.size() - out.bytes.offset;
    values_.push_back(out);
}

void SQLiteConnection::EncodedParams::append(const Params& params)
{
    for (const SQLValue& v : params)
        append(v);
}

void SQLiteConnection::EncodedParams::reserve(qsizetype values)
{
    values_.reserve(size_t(values));
}

SQLiteConnection::EncodedParams SQLiteConnection::EncodedParams::slice(qsizetype first, qsizetype count) const
{
    EncodedParams out;
    out.values_.assign(values_.begin() + first, values_.begin() + first + count);
    out.buffer_ = buffer_;
    return out;
}

void SQLiteConnection::EncodedParams::setInt(qsizetype k, int64_t v)
{
    values_[size_t(k)].kind = Kind::Int;
    values_[size_t(k)].i = v;
}

void SQLiteConnection::EncodedParams::setDouble(qsizetype k, double v)
{
    values_[size_t(k)].kind = Kind::Double;
    values_[size_t(k)].d = v;
}

void SQLiteConnection::Statement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    texts_.clear();
}

int SQLiteConnection::Statement::step()
{
    // A function the statement calls may step another statement meanwhile.
    const bool outer = conn_->seenMarksOnly_;
    // What it writes was read as it was first compiled; a statement
    // compiled again since (the schema changed) may write more.
    conn_->seenMarksOnly_ = seenMarksOnly_ && sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0) == 0;
    const int rc = sqlite3_step(stmt_);
    conn_->seenMarksOnly_ = outer;
    return rc;
}

bool SQLiteConnection::Statement::isNull(int col) const
{
    return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

int64_t SQLiteConnection::Statement::int64(int col) const
{
    return sqlite3_column_int64(stmt_, col);
}

double SQLiteConnection::Statement::real(int col) const
{
    return sqlite3_column_double(stmt_, col);
}

QString SQLiteConnection::Statement::text(int col) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    if (!p)
        return QString();
    return TextUtil::fromStoredUtf8(p, sqlite3_column_bytes(stmt_, col));
}

QByteArray SQLiteConnection::Statement::blob(int col) const
{
    const void* p = sqlite3_column_blob(stmt_, col);
    const int n = sqlite3_column_bytes(stmt_, col);
    if (!p || n <= 0)
        return QByteArray();
    return QByteArray(static_cast<const char*>(p), n);
}

std::optional<int64_t> SQLiteConnection::Statement::optInt64(int col) const
{
    if (isNull(col))
        return std::nullopt;
    return int64(col);
}

std::optional<double> SQLiteConnection::Statement::optReal(int col) const
{
    if (isNull(col))
        return std::nullopt;
    return real(col);
}

std::optional<QString> SQLiteConnection::Statement::optText(int col) const
{
    if (isNull(col))
        return std::nullopt;
    return text(col);
}

int SQLiteConnection::Statement::columnCount() const
{
    return sqlite3_column_count(stmt_);
}

namespace detail {

bool isRow(int rc)
{
    return rc == SQLITE_ROW;
}

bool isDone(int rc)
{
    return rc == SQLITE_DONE;
}

void raiseStepError(SQLiteConnection& conn, int rc)
{
    if (rc == SQLITE_INTERRUPT)
        throw SQLiteError(QStringLiteral("interrupted"));
    throw SQLiteError(conn.errorMessage());
}

} // namespace detail

} // namespace qm
