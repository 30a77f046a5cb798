#pragma once
// A small catalog of three devices written through the real item writer
// (CatalogStore::writeBatch, setNote, markRemoved) in a temporary folder, and
// a runner that parses a query text, builds its statement, executes the page
// and the capped count on the search connection and answers the paths of the
// rows it returned. Every path is unique across the devices, so a result
// reads as a list of paths.
#include "CatalogStore.h"
#include "CompileEnvironment.h"
#include "QueryTestSupport.h"
#include "ResultSort.h"
#include "SearchContext.h"
#include "SearchFilters.h"
#include "SearchOptions.h"
#include "SearchQueryBuilder.h"
#include "TempDir.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <ostream>

namespace qm::test {

// Device D1 is online; D2 and D3 are not.
inline const QString kD1 = QStringLiteral("A1111111-0000-0000-0000-000000000001");
inline const QString kD2 = QStringLiteral("B2222222-0000-0000-0000-000000000002");
inline const QString kD3 = QStringLiteral("C3333333-0000-0000-0000-000000000003");
inline const QString kV1 = QStringLiteral("A1111111-0000-0000-0000-0000000000F1");
inline const QString kV2 = QStringLiteral("B2222222-0000-0000-0000-0000000000F2");
inline const QString kV3 = QStringLiteral("C3333333-0000-0000-0000-0000000000F3");

struct SearchRun {
    QString text;
    SearchOptions options;
    SearchFilters filters;
    ResultSort sort = ResultSort::relevance;
    bool ascending = true;
    std::optional<CompileEnvironment> env; // default: searchEnv()
    std::optional<Frag::Part> extra;
};

class SearchCatalog {
public:
    SearchCatalog();

    // "Now" of every search: 2024-03-20 12:00 UTC.
    static double now();
    static CompileEnvironment searchEnv();

    const SearchContext& context() const { return context_; }
    CatalogStore& store() { return *store_; }
    int64_t idOf(const QString& path) const;

    // The paths of the first page (up to 1000 rows) in result order. Also
    // runs the capped count and fails the test when it disagrees.
    QStringList paths(const SearchRun& run);
    // The same, sorted, for set comparisons.
    QStringList sortedPaths(const SearchRun& run);
    // One page of the built statement.
    QStringList page(const BuiltQuery& built, int64_t limit, int64_t offset);
    BuiltQuery build(const SearchRun& run) const;
    // Every path not marked removed, sorted.
    QStringList presentPaths() const;

private:
    TempDir dir_;
    std::unique_ptr<CatalogStore> store_;
    SearchContext context_;
    QHash<int64_t, QString> pathOf_;
    QHash<QString, int64_t> idOf_;
    QStringList removed_;
};

} // namespace qm::test
