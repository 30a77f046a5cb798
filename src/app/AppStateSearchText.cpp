// The search field's text: its plain-English reading before each run, the
// history, the completions' lists, the edits behind "Search Within Results"
// and the results' context menu, and fetching a whole result set.
#include "AppState.h"

#include "AdvancedQueryText.h"
#include "CatalogSearch.h"
#include "Defaults.h"
#include "Device.h"
#include "NaturalLanguageQuery.h"
#include "QueryParser.h"
#include "QueryToken.h"
#include "VolumeRecord.h"
#include "WhileAlive.h"

#include <QPromise>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <memory>

namespace qm {

namespace {

// The oldest entries fall off the end of the history once it grows past this.
constexpr int historyLimit = 30;
constexpr int resultPage = 1000;

const QStringList suggestedExtensions = {
    "jpg",  "jpeg", "png",  "heic", "raw", "cr2",   "nef",     "arw", "dng", "gif",  "tiff", "mov", "mp4", "mkv",
    "avi",  "m4v",  "mp3",  "m4a",  "flac", "wav",  "aiff",    "pdf", "doc", "docx", "xls",  "xlsx", "ppt", "pptx",
    "pages", "numbers", "key", "txt", "md", "rtf",  "csv",     "json", "xml", "html", "zip", "rar", "7z", "dmg",
    "iso",  "swift", "py",  "js",   "ts",  "c",     "cpp",     "h",   "java", "rs",  "go"};

// Spaces and tabs only: a line break at either end stays.
QString blankTrimmed(const QString& text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    // The begin bound stops this loop on text that is all blanks, which then comes out empty.
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Counts grapheme clusters, so a letter followed by a combining accent is one character though it
// takes two UTF-16 units. Empty text gives 0, because the finder reports -1 when no boundary is
// left.
int perceivedCharacters(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Works on its own copy. Both steps compare with letter case, so "Backup" and "backup" stay as two
// entries.
QStringList sortedUnique(QStringList list)
{
    list.removeDuplicates();
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// Seconds since the epoch with milliseconds as the fraction: 1500 ms becomes 1.5. The time comes
// from the scheduler, so query reading and parsing follow the same clock as scheduled work.
double AppState::now() const
{
    return double(scheduler_->now().toMSecsSinceEpoch()) / 1000.0;
}

QFuture<SearchOutcome> AppState::search(const SearchRequest& request, int limit, int offset)
{
    return search_->searchAsync(request, limit, offset);
}

// The device hints are rebuilt on each call, so a renamed, moved or retagged device counts from
// the next reading on.
std::optional<NLInterpretation> AppState::readSearchText(const QString& trimmed) const
{
    QList<NLDeviceHint> hints;
    for (const Device* d : devices())
        hints.append(NLDeviceHint{d->idText(), d->label(), d->location(), d->tags()});
    std::optional<NLInterpretation> reading = neighbours_.interpretText(trimmed, hints, now(), calendar());
    // An unrecognised reading that leaves the text as it was is no reading.
    if (reading && (reading->ruleApplied || reading->query != trimmed))
        return reading;
    return std::nullopt;
}

QString AppState::interpretSearchText(const QString& text)
{
    const QString trimmed = text.trimmed();
    const std::optional<NLInterpretation> reading = trimmed.isEmpty() ? std::nullopt : readSearchText(trimmed);
    // Both properties are set even when there is no reading, which clears what an earlier search
    // left there.
    setSearchReading(reading ? reading->reading : QStringList());
    setSearchInterpretedQuery(reading ? reading->query : QString());
    return reading ? reading->query : trimmed;
}

// Keeps the newest search first and one entry per text regardless of case: recording "Photos" when
// "photos" is listed removes the old entry and puts the new spelling in front. Text under two
// perceived characters is not recorded.
void AppState::recordSearch(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (perceivedCharacters(trimmed) < 2)
        return;
    QStringList history = searchHistory_;
    history.removeIf([&](const QString& entry) { return entry.compare(trimmed, Qt::CaseInsensitive) == 0; });
    history.prepend(trimmed);
    while (history.size() > historyLimit)
        history.removeLast();
    setSearchHistory(history);
    defaults_->set(QStringLiteral("searchHistory"), history);
}

SearchSyntax::SuggestionContext AppState::suggestionContext() const
{
    SearchSyntax::SuggestionContext context;
    QStringList volumes, locations;
    for (const Device* d : devices()) {
        context.deviceLabels.append(d->label());
        for (const VolumeRecord* v : d->volumes())
            volumes.append(v->name());
        if (!d->location().isEmpty())
            locations.append(d->location());
    }
    for (const TagUse& t : tagList_)
        context.tags.append(t.tag);
    context.extensions = suggestedExtensions;
    // Several devices can share a volume name or a location, so these two lists are made unique.
    // Labels and tags keep the order they are held in.
    context.volumeNames = sortedUnique(volumes);
    context.locations = sortedUnique(locations);
    context.recentSearches = searchHistory_;
    return context;
}

void AppState::refineSearch()
{
    const QString text = blankTrimmed(searchText_);
    if (!text.isEmpty()) {
        const std::optional<QueryNode> root = QueryParser::parse(text, searchOptions_, now(), calendar()).root;
        const bool orRoot = root && root->kind() == QueryNode::Kind::or_;
        // The parentheses make a term typed next apply to the whole alternative, not just its last
        // branch. The trailing space keeps that term apart from the existing text.
        setSearchText(orRoot ? QStringLiteral("(") + text + QStringLiteral(") ") : text + QStringLiteral(" "));
    }
    setSidebarSelection(SidebarItem::of(SidebarItem::Kind::search));
    setSearchPresented(true);
}

// Adds a term that must hold together with the whole present query, so a query whose root is an
// "or" is wrapped in parentheses first. With an empty field the token becomes the entire text.
void AppState::appendToSearch(const QString& token)
{
    const QString text = blankTrimmed(searchText_);
    QString base = text;
    if (!text.isEmpty()) {
        const std::optional<QueryNode> root = QueryParser::parse(text, searchOptions_, now(), calendar()).root;
        if (root && root->kind() == QueryNode::Kind::or_)
            base = QStringLiteral("(") + text + QStringLiteral(")");
    }
    setSearchText(base.isEmpty() ? token : base + QStringLiteral(" ") + token);
}

namespace {

// A folder row stands for itself, a file row for the folder that holds it.
QString folderOf(const CatalogRow& row)
{
    return row.isDir ? row.path : row.parent;
}

} // namespace

void AppState::excludeFolder(const CatalogRow& row)
{
    const QString folder = folderOf(row);
    if (folder.isEmpty())
        return;
    appendToSearch(QStringLiteral("-in:") + AdvancedQueryText::quote(folder));
}

void AppState::excludeDevice(const CatalogRow& row)
{
    // The device leaves the included set as it enters the excluded one, so the filter never both
    // asks for it and rules it out.
    mutateFilters([&](SearchFilters& f) {
        f.excludedDeviceIDs.insert(row.deviceID);
        f.deviceIDs.erase(row.deviceID);
    });
    setShowFilterBar(true);
}

void AppState::searchInFolder(const CatalogRow& row)
{
    const auto brief = deviceBriefs_.constFind(row.deviceID);
    // The fallback affects only the shown label; the scope itself goes by the device ID.
    const QString label = brief != deviceBriefs_.cend() ? brief->label : QStringLiteral("Device");
    setSearchFolderScope(SearchFolderScope{row.deviceID, label, folderOf(row)});
    setSidebarSelection(SidebarItem::of(SidebarItem::Kind::search));
    setSearchPresented(true);
}

void AppState::removeSearchToken(const QueryToken& token)
{
    // The parser counts Unicode scalars, not UTF-16 units: a character
    // outside the basic plane before the token would shift it by one.
    QList<uint> scalars = searchText_.toUcs4();
    // The range is half-open and refers to the text that was parsed. If the field has since become
    // shorter, the token may reach past the end, and the text is left alone.
    if (token.start < 0 || token.end > scalars.size() || token.start >= token.end)
        return;
    scalars.remove(token.start, token.end - token.start);
    const QString rest = QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), scalars.size());
    // Removing 4 to 11 from "cat ext:jpg dog" leaves two spaces in the middle; splitting and
    // joining makes it "cat dog".
    setSearchText(rest.split(u' ', Qt::SkipEmptyParts).join(u' '));
}

// Returns at once and gathers pages in the background until the cap or the last page is reached. A
// failed page ends the collection with the rows gathered so far, so the caller gets a shorter list
// and not an error.
QFuture<QList<CatalogRow>> AppState::allSearchResults(const SearchRequest& request, int cap)
{
    struct Collection {
        SearchRequest request;
        int cap = 0;
        int64_t offset = 0;
        QList<CatalogRow> rows;
        QSet<int64_t> taken;
        QPromise<QList<CatalogRow>> promise;
        void finish()
        {
            // Pages are added whole, so the rows can overshoot: with a cap of 2500, three full
            // pages give 3000 and the last 500 are cut here.
            promise.addResult(rows.mid(0, cap));
            promise.finish();
        }
    };
    auto c = std::make_shared<Collection>();
    c->request = request;
    // A negative cap counts as 0, and the first step then finishes with an empty list without
    // searching.
    c->cap = std::max(cap, 0);
    c->promise.start();
    QFuture<QList<CatalogRow>> collected = c->promise.future();

    // Each page is chained to the last on the main thread, never waited for.
    // Paging follows the page query's own offsets and total: meaning rows
    // that came with the first page neither shift the next page nor arrive
    // twice.
    auto next = std::make_shared<std::function<void()>>();
    // The stored function refers to itself weakly, as a strong pointer would form a cycle and
    // never be freed.
    std::weak_ptr<std::function<void()>> step = next;
    *next = [this, c, step] {
        if (c->rows.size() >= c->cap) {
            c->finish();
            return;
        }
        // The pending continuation holds the strong pointer, which keeps the function alive after
        // this method has returned and its local one is gone.
        const auto keep = step.lock();
        search(c->request, resultPage, int(c->offset))
            .then(appContext(),
                whileAlive(this,
                    [c, keep](const SearchOutcome& page) {
                        for (const CatalogRow& r : page.rows)
                            if (!c->taken.contains(r.id)) {
                                c->taken.insert(r.id);
                                c->rows.append(r);
                            }
                        // An offset that does not advance would request the same page forever, so
                        // it ends the loop as well. With a total of 2500, next offsets 1000 and
                        // 2000 go on and 2500 stops.
                        if (page.rows.isEmpty() || page.nextOffset <= c->offset || page.nextOffset >= page.pageTotal) {
                            c->finish();
                            return;
                        }
                        c->offset = page.nextOffset;
                        (*keep)();
                    }))
            .onFailed(appContext(), whileAlive(this, [c] { c->finish(); }));
    };
    (*next)();
    return collected;
}

} // namespace qm
