/*
 * Keeps a query text and a rule tree in step and counts the matches for them in the background.
 * Text that differs from the tree's rendering is parsed into a new tree, while an edited tree is
 * rendered into text; comparing the two renderings stops the changes from going round in circles.
 * Changed text restarts a delayed count, and a generation number sorts out late answers. Applying
 * or saving ends the session through done_, so it finishes once.
 */
#include "AdvancedSearchModel.h"

#include "AdvancedQueryParser.h"
#include "AdvancedQueryText.h"
#include "AppState.h"
#include "BlankTrim.h"
#include "CatalogSearch.h"
#include "Device.h"
#include "NaturalLanguageQuery.h"
#include "QueryParser.h"
#include "RegistryStore.h"
#include "SavedSearch.h"
#include "Scheduler.h"
#include "SearchQueryBuilder.h"
#include "SearchRequest.h"
#include "WhileAlive.h"

#include <QLocale>

namespace qm {

namespace {
constexpr int64_t countDelayMs = 250;
// countText spells this number out in its "100,000+" string, so both have to change together.
constexpr int64_t countCap = 100000;

double secondsOf(const QDateTime& t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}
} // namespace

AdvancedSearchModel::AdvancedSearchModel(AppState& app, SavedSearch* editing, QObject* parent)
    : QObject(parent), app_(app), editing_(editing)
{
}

bool AdvancedSearchModel::isBlank() const
{
    return trimBlanks(text_).isEmpty();
}

// Zero and one differ in the ending: "0 matches", "1 match". The number is grouped by the default
// locale, the capped text is fixed.
QString AdvancedSearchModel::countText(const std::optional<int64_t>& count, bool blank)
{
    if (!count)
        return blank ? QStringLiteral("Add a rule to see matches") : QStringLiteral("Counting...");
    if (*count >= countCap)
        return QStringLiteral("100,000+ matches");
    return QLocale().toString(qlonglong(*count)) + QStringLiteral(" match") +
           (*count == 1 ? QString() : QStringLiteral("es"));
}

QString AdvancedSearchModel::countText() const
{
    return countText(count_, isBlank());
}

void AdvancedSearchModel::load()
{
    // Sets the text directly and parses it even if empty; setText would return early for text
    // equal to text_ and leave the tree as it was.
    text_ = editing_ ? editing_->query() : app_.advancedSeed();
    onlineOnly_ = editing_ ? editing_->onlineOnly() : false;
    reparse();
    emit textRewritten();
    scheduleCount();
}

void AdvancedSearchModel::reparse()
{
    const SearchQuery parsed = QueryParser::parse(text_, app_.searchOptions(), secondsOf(app_.scheduler().now()),
                                                  CalendarSettings::current());
    std::optional<AdvancedGroup> tree = AdvancedQueryParser::group(parsed);
    // The text has no form as a tree. group_ keeps its last state, and the signal goes out only
    // when the flag really flips.
    if (!tree) {
        if (convertible_) {
            convertible_ = false;
            emit convertibleChanged();
        }
        return;
    }
    if (!convertible_) {
        convertible_ = true;
        emit convertibleChanged();
    }
    // Editors built in answer to groupReplaced may queue corrections that come back through
    // setGroup and would rewrite the text being typed. The flag holds them off. Its reset is
    // queued after the signal, so it runs behind corrections queued during it.
    syncingFromText_ = true;
    group_ = tree->children.empty() ? AdvancedGroup::makeRoot() : *tree;
    emit groupReplaced();
    QMetaObject::invokeMethod(this, [this] { syncingFromText_ = false; }, Qt::QueuedConnection);
}

void AdvancedSearchModel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    // Text that matches the current tree needs no parse. This is the path taken from setGroup, and
    // it spares the editors a groupReplaced that would rebuild them under the cursor.
    if (text_ == AdvancedQueryText::text(group_)) {
        if (!convertible_) {
            convertible_ = true;
            emit convertibleChanged();
        }
    } else {
        reparse();
    }
    scheduleCount();
}

void AdvancedSearchModel::setGroup(const AdvancedGroup& group)
{
    // The tree is stored even while syncing; only the rewriting of the text is held back.
    group_ = group;
    if (syncingFromText_)
        return;
    const QString rendered = AdvancedQueryText::text(group_);
    if (rendered == text_)
        return;
    setText(rendered);
    emit textRewritten();
}

void AdvancedSearchModel::setCount(std::optional<int64_t> count, bool counting)
{
    if (count == count_ && counting == counting_)
        return;
    count_ = count;
    counting_ = counting;
    emit countChanged();
}

// Falls back to the text as given when the natural language reader finds no reading in it.
QString AdvancedSearchModel::interpret(const QString& trimmed) const
{
    if (trimmed.isEmpty())
        return trimmed;
    QList<NLDeviceHint> hints;
    for (const Device* d : app_.devices())
        hints.append({d->idText(), d->label(), d->location(), d->tags()});
    const std::optional<NLInterpretation> reading = NaturalLanguageQuery::interpret(
        trimmed, hints, secondsOf(app_.scheduler().now()), CalendarSettings::current());
    return reading ? reading->query : trimmed;
}

SearchRequest AdvancedSearchModel::countRequest(const QString& trimmed) const
{
    SearchFilters filters = app_.filters();
    // Works on a copy of the app's filters. The switch only narrows: when it is off, the
    // availability chosen in the app stays in force.
    if (onlineOnly_)
        filters.availability = Availability::onlineOnly;
    SearchRequest request;
    request.text = interpret(trimmed);
    request.options = app_.searchOptions();
    request.filters = filters;
    request.sort = ResultSort::relevance;
    request.ascending = true;
    request.context = app_.searchContext();
    request.calendar = CalendarSettings::current();
    request.now = secondsOf(app_.scheduler().now());
    // A smart folder's results never use the folder scope of the main
    // search, so neither does its count.
    if (!editing_ && app_.searchFolderScope()) {
        const SearchFolderScope& scope = *app_.searchFolderScope();
        const Frag::Part part = SearchQueryBuilder::folderScope(scope.deviceID, scope.path);
        request.extraWhere = part.sql;
        request.extraParams = part.params;
    }
    return request;
}

void AdvancedSearchModel::scheduleCount()
{
    // Raised before the blank check, so emptying the text also outdates a count already running.
    const uint64_t generation = ++generation_;
    if (pendingTask_) {
        app_.scheduler().cancel(pendingTask_);
        pendingTask_ = 0;
    }
    const QString q = trimBlanks(text_);
    if (q.isEmpty()) {
        setCount(std::nullopt, false);
        return;
    }
    // With keys at 0 and 100 ms only the second task survives and fires at 350 ms. The request is
    // built when it fires, so it uses the filters of that moment.
    pendingTask_ = app_.scheduler().runAfter(countDelayMs, this, [this, generation, q] {
        pendingTask_ = 0;
        if (generation != generation_)
            return;
        // Keeps the previous number while counting, so the display does not go blank in between.
        setCount(count_, true);
        app_.catalogSearch()
            .countMatchesAsync(countRequest(q))
            .then(appContext(),
                whileAlive(this,
                    [this, generation](int64_t n) {
                        // A newer edit has raised generation_ if this fails, and the answer
                        // belongs to old text; it is reported as dropped and leaves the count
                        // alone.
                        if (generation == generation_)
                            setCount(n, false);
                        else
                            emit countDropped();
                    }))
            .onFailed(appContext(), whileAlive(this, [this, generation] {
                if (generation == generation_)
                    setCount(std::nullopt, false);
                else
                    emit countDropped();
            }));
    });
}

void AdvancedSearchModel::apply()
{
    if (done_)
        return;
    done_ = true;
    app_.setSearchText(trimBlanks(text_));
    app_.setSidebarSelection(SidebarItem::of(SidebarItem::Kind::search));
    emit finished();
}

bool AdvancedSearchModel::saveNew(const QString& name)
{
    const QString n = trimBlanks(name), query = trimBlanks(text_);
    // Checked before done_ is set, so after a refusal for an empty name the user can try again.
    if (n.isEmpty() || query.isEmpty() || done_)
        return false;
    done_ = true;
    auto* record = new SavedSearch(n, query);
    record->setOnlineOnly(onlineOnly_);
    app_.container().insert(record);
    app_.container().save();
    app_.setSidebarSelection(SidebarItem::savedSearch(record->id()));
    emit finished();
    return true;
}

void AdvancedSearchModel::saveEdits()
{
    if (!editing_ || done_)
        return;
    done_ = true;
    editing_->setQuery(trimBlanks(text_));
    app_.container().save();
    // Raised after the save and before finished, so whoever reacts to the new revision finds the
    // edited query in place.
    app_.mutateCatalogRevision([](qint64& r) { ++r; });
    emit finished();
}

} // namespace qm
