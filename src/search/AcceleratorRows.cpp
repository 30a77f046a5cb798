// The rows of a page the accelerator answered, read in a few slices at
// once on read-only connections of its own.
#include "SearchAccelerator.h"

#include "SQLiteConnection.h"
#include "SearchWorkers.h"

#include <sqlite3.h>

namespace qm {

namespace {

// rows() reads in at most this many slices of at least kRowsPerSlice ids.
constexpr size_t kReaders = 4;
constexpr qsizetype kRowsPerSlice = 150;

} // namespace

std::optional<QList<CatalogRow>> SearchAccelerator::rows(const QList<int64_t>& ids,
                                                          const std::function<void()>& checkpoint) const
{
    const size_t slices = std::min<size_t>(kReaders, size_t(std::max<qsizetype>(1, ids.size() / kRowsPerSlice)));
    std::vector<std::unique_ptr<SQLiteConnection>> mine = takeReaders(slices);
    if (mine.empty())
        return std::nullopt;
    const size_t n = mine.size();
    // Each slice reads a run of neighbouring ids, in id order, so one
    // lookup finds the b-tree pages the one before it walked still warm.
    std::vector<std::pair<int64_t, qsizetype>> byID(size_t(ids.size()));
    for (qsizetype j = 0; j < ids.size(); ++j)
        byID[size_t(j)] = {ids[j], j};
    std::sort(byID.begin(), byID.end());
    const size_t step = (byID.size() + n - 1) / n;
    std::vector<std::optional<CatalogRow>> placed(byID.size());
    std::vector<std::exception_ptr> failed(n);
    // One row by its id is a single b-tree descent; a statement prepared
    // once per connection and stepped per id costs less than handing the
    // ids over as a list and putting the rows back in order, and the
    // checkpoint can stop a page that a newer search made pointless.
    const QString sql =
        QStringLiteral("SELECT ") + CatalogRow::selectColumns + QStringLiteral(" FROM items i WHERE i.id=?");
    auto readSlice = [&](size_t k) {
        SQLiteConnection& c = *mine[k];
        bool open = false;
        try {
            const size_t first = std::min(byID.size(), k * step);
            const size_t last = std::min(byID.size(), first + step);
            const SQLiteConnection::StatementPtr st = c.prepare(sql);
            detail::StatementGuard guard(*st);
            // One snapshot for the slice, and one read lock instead of one per row.
            // run() keeps the statement prepared: parsing even a BEGIN
            // costs more than a few row lookups.
            c.run(QStringLiteral("BEGIN"));
            open = true;
            CatalogRowReader reader;
            for (size_t j = first; j < last; ++j) {
                if (checkpoint && (j - first) % 64 == 0)
                    checkpoint();
                sqlite3_bind_int64(st->stmt(), 1, byID[j].first);
                const int rc = st->step();
                if (detail::isRow(rc))
                    placed[size_t(byID[j].second)] = reader.read(*st);
                else if (!detail::isDone(rc))
                    detail::raiseStepError(c, rc);
                sqlite3_reset(st->stmt());
            }
            open = false;
            c.run(QStringLiteral("COMMIT"));
        } catch (...) {
            failed[k] = std::current_exception();
            if (open) {
                try {
                    c.exec(QStringLiteral("ROLLBACK"));
                } catch (...) {
                }
            }
        }
    };
    SearchWorkers::shared().run(n, readSlice);
    giveBack(mine);
    for (const std::exception_ptr& e : failed)
        if (e)
            std::rethrow_exception(e);
    QList<CatalogRow> out;
    out.reserve(ids.size());
    for (std::optional<CatalogRow>& r : placed)
        if (r)
            out.append(std::move(*r));
    return out;
}

} // namespace qm
