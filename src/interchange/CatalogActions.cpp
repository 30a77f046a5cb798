// The catalog actions: search, locate and list, import and the sample
// catalog. Each reads the application only through its host.
#include "CatalogAction.h"

#include "ActionHost.h"
#include "ActionParts.h"
#include "Device.h"
#include "ImportService.h"
#include "MatchTotal.h"
#include "ScanEjectActions.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLocale>

#include <algorithm>

namespace qm {

namespace {

using namespace ActionParts;

// Upper end of the clamp in searchCatalog: a limit of 1000 becomes 200, and 0 or a negative number
// becomes 1.
constexpr int searchLimitCap = 200;
// Rows that whereIsFile asks for and lists; the total it reports beside them can be larger.
constexpr int locateLimit = 5;
// Labels that listDrivesDialog spells out; its count still covers the whole list.
constexpr int namedDrives = 5;

// Dividing by 1000.0 rather than 1000 keeps the milliseconds as a fraction: 1500 ms gives 1.5,
// where an integer division would give 1.
double secondsOf(const QDateTime& time)
{
    return time.toMSecsSinceEpoch() / 1000.0;
}

// Builds the request that searchCatalog and whereIsFile share, so the two differ only in the text
// and the two flags. The current time comes from the host rather than the system clock, so
// whatever clock the host uses also decides what the request treats as now. Callers refresh the
// online state first, because the request may be restricted to online drives.
SearchRequest actionRequest(ActionHost& host, const QString& text, bool byMeaning, bool onlineOnly)
{
    SearchRequest r;
    r.text = text;
    r.options.semantic = byMeaning;
    r.options.includeDeviceText = true;
    r.filters.availability = onlineOnly ? Availability::onlineOnly : Availability::all;
    r.context = host.searchContext();
    r.calendar = CalendarSettings::current();
    r.now = secondsOf(host.currentTime());
    return r;
}

// Turns the arguments into a request, runs it through the host and builds the answer when the
// search finishes. The typed query and the text really searched are kept apart: the first goes
// into the dialog, the second into searchedText.
QFuture<ActionResult> searchCatalog(ActionHost& host, const QVariantMap& args)
{
    const QString query = args.value(QStringLiteral("query")).toString();
    // The host's set of online drives is as old as its last refresh, so this comes before the
    // request is built and before any row is turned into an entity.
    host.refreshOnlineState();
    // A literal query is only trimmed; otherwise the host rewrites the words first, and the text
    // searched may differ from what was typed.
    const QString text = args.value(QStringLiteral("literal")).toBool() ? query.trimmed()
                                                                          : host.interpretSearchText(query);
    const SearchRequest request = actionRequest(host, text, args.value(QStringLiteral("byMeaning")).toBool(),
                                                args.value(QStringLiteral("onlineOnly")).toBool());
    // A missing or non-numeric limit reads as 0 and is raised to 1. The declared default of 20
    // applies only if withDefaults has filled in the arguments beforehand.
    const int limit = std::clamp(args.value(QStringLiteral("limit")).toInt(), 1, searchLimitCap);
    // Passing the application object as context makes the continuation run on that object's
    // thread, where it may use the host again. The host is captured by reference and must outlive
    // the search; query and text are copied because this function returns before the search ends.
    return host.search(request, limit, 0).then(QCoreApplication::instance(), [&host, query, text](const SearchOutcome& o) {
        ActionResult r;
        r.value.kind = ActionValue::Kind::items;
        for (const CatalogRow& row : o.rows)
            r.value.items.append(CatalogItemEntity::from(row, host));
        // The dialog quotes the query as typed and takes the total separately, since the item list
        // is cut at the limit: with a limit of 20 and 350 matches, 20 items go with a total of
        // 350.
        r.dialog = CatalogActions::searchDialog(query, r.value.items, o.total, o.untestedNames);
        r.outcome = o;
        r.searchedText = text;
        return r;
    });
}

// Answers with a numbered text instead of items. The description is put through the host's
// interpretation without a literal option, and offline drives are searched too, since a file on a
// shelved drive is a valid answer.
QFuture<ActionResult> whereIsFile(ActionHost& host, const QVariantMap& args)
{
    const QString description = args.value(QStringLiteral("descriptionText")).toString();
    host.refreshOnlineState();
    const SearchRequest request = actionRequest(host, host.interpretSearchText(description), false, false);
    return host.search(request, locateLimit, 0)
        .then(QCoreApplication::instance(), [&host, description](const SearchOutcome& o) {
            if (o.rows.isEmpty()) {
                const QString none = QStringLiteral("No cataloged files matched ") + q() + description + q() + u'.';
                return textResult(none, none);
            }
            QStringList lines;
            for (qsizetype i = 0; i < o.rows.size(); ++i) {
                const CatalogRow& row = o.rows[i];
                // The row carries its device as text. If that text does not parse, or the host has
                // no such device, d stays null and the line falls back to the raw id as label, the
                // missing-location wording and Offline.
                const std::optional<QUuid> id = parseDeviceID(row.deviceID);
                const Device* d = id ? host.device(*id) : nullptr;
                // A device without a location and a row without a known device get the same
                // wording, so the parentheses in the line are never left without a place.
                const QString place = d && !d->locationDescription().isEmpty() ? d->locationDescription()
                                                                               : QStringLiteral("no shelf location set");
                const bool online = id && host.onlineDeviceIDs().contains(*id);
                // Numbering starts at 1 while i starts at 0, and the slash is added here in front
                // of the row's path: docs/a.pdf is shown as /docs/a.pdf.
                lines << QString::number(i + 1) + QStringLiteral(". ") + row.name + QStringLiteral(" - on ") + q()
                             + (d ? d->label() : row.deviceID) + q() + QStringLiteral(" (") + place
                             + QStringLiteral(", ") + (online ? QStringLiteral("Online now") : QStringLiteral("Offline"))
                             + QStringLiteral(") at /") + row.path;
            }
            // The total is the search's own count, not the number of lines: 12 matches give five
            // lines under a heading that says 12 total.
            const QString report = QStringLiteral("Top matches for ") + q() + description + q() + QStringLiteral(" (")
                                   + QLocale().toString(qlonglong(o.total)) + QStringLiteral(" total):\n")
                                   + lines.join(u'\n');
            // The full report is the value and the best match alone is the dialog. Calling front()
            // relies on the early return for an empty result above.
            return textResult(report, lines.front());
        });
}

// Needs no search, so it filters the host's devices at once and returns a future that is already
// finished. The kept drives stay in the order in which the host lists them.
QFuture<ActionResult> listCatalogedDrives(ActionHost& host, const QVariantMap& args)
{
    // Read once before the loop, so that all drives are measured against the same moment.
    const QDateTime now = host.currentTime();
    host.refreshOnlineState();
    // A missing or unknown filter text falls back to all drives instead of failing.
    const CatalogDriveFilter filter =
        CatalogDriveFilterEnum::fromRaw(args.value(QStringLiteral("filter")).toString()).value_or(CatalogDriveFilter::all);
    ActionResult r;
    r.value.kind = ActionValue::Kind::drives;
    for (const Device* d : host.devices()) {
        const bool connected = host.onlineDeviceIDs().contains(d->id());
        bool kept = true;
        switch (filter) {
        case CatalogDriveFilter::all: break;
        case CatalogDriveFilter::onlineOnly: kept = connected; break;
        case CatalogDriveFilter::offlineOnly: kept = !connected; break;
        case CatalogDriveFilter::needsAttention: kept = CatalogActions::needsAttention(*d, now); break;
        }
        if (kept)
            r.value.drives.append(CatalogDeviceEntity::from(*d, host.onlineDeviceIDs()));
    }
    // Built from the kept drives, so the count in the sentence agrees with the list in the value.
    r.dialog = CatalogActions::listDrivesDialog(r.value.drives);
    return QtFuture::makeReadyFuture(r);
}

// Hands the path to the host and words the result from the pair of counts, passed on in the same
// order. The continuation captures nothing and does not touch the host, so it needs no context
// object. If the import's future ends in an exception or is cancelled, the continuation is skipped
// and no finished message is made.
QFuture<ActionResult> importCatalog(ActionHost& host, const QVariantMap& args)
{
    return host.importCatalogFile(args.value(QStringLiteral("file")).toString())
        .then([](const std::pair<int64_t, int64_t>& counts) {
            const QString text = ImportService::finishedMessage({counts.first, counts.second});
            ActionResult r = textResult(text, text);
            r.value.kind = ActionValue::Kind::text;
            return r;
        });
}

QFuture<ActionResult> sampleData(ActionHost& host, const QVariantMap& args)
{
    // Only the exact text "remove" removes; any other value, a missing one included, takes the
    // loading path below. Removal is finished when this returns, while loading reports back
    // through its future.
    if (args.value(QStringLiteral("operation")).toString() == QLatin1String("remove")) {
        host.removeSampleData();
        const QString text = QStringLiteral("Removed the sample devices.");
        return QtFuture::makeReadyFuture(textResult(text, text));
    }
    return host.loadSampleData().then([] {
        const QString text = QStringLiteral("The sample devices are in the catalog.");
        return textResult(text, text);
    });
}

// Pairs each declaration with the function that runs it. The parameter names given here are the
// keys those functions read from their arguments, so renaming one on one side alone makes the
// function see an empty value. List order is the order in which all() presents the actions.
QList<CatalogAction> makeActions()
{
    QList<CatalogAction> actions;
    {
        ActionDeclaration d;
        d.commandName = QStringLiteral("search");
        d.title = QStringLiteral("Search Catalog");
        ActionParameter query = positional(parameter("query", "Query", ActionParameterType::text));
        query.description = QStringLiteral("Plain English or operator query, such as 'photos from 2019 on Photo "
                                           "Archive' or 'kind:video size:>1GB'.");
        ActionParameter limit = option(parameter("limit", "Maximum Results", ActionParameterType::integer, 20), "limit");
        limit.stepper = true;
        d.parameters = {query,
                        option(parameter("onlineOnly", "Online Drives Only", ActionParameterType::boolean, false),
                               "online-only"),
                        option(parameter("byMeaning", "Search by Meaning", ActionParameterType::boolean, false),
                               "by-meaning"),
                        limit,
                        option(parameter("literal", "Query As Typed", ActionParameterType::boolean, false), "literal")};
        // Refers to the "literal" parameter by its position, so it must stay last in the list
        // above; one added after it would receive this description instead.
        d.parameters.last().description = QStringLiteral("Search the words as typed, without the plain-English reading.");
        d.summary = QStringLiteral("Search catalog for ${query}");
        d.summaryBeneath = {QStringLiteral("onlineOnly"), QStringLiteral("byMeaning"), QStringLiteral("limit")};
        actions.append({d, searchCatalog});
    }
    {
        ActionDeclaration d;
        d.commandName = QStringLiteral("where-is");
        d.title = QStringLiteral("Where Is File in Catalog");
        ActionParameter text =
            positional(parameter("descriptionText", "File or Topic", ActionParameterType::text), "TEXT");
        text.description = QStringLiteral("What you are looking for, such as 'the signed studio lease from 2021' or "
                                          "'wedding highlights video'.");
        d.parameters = {text};
        d.summary = QStringLiteral("Where is ${descriptionText} in the catalog?");
        actions.append({d, whereIsFile});
    }
    {
        ActionDeclaration d;
        d.commandName = QStringLiteral("list-drives");
        d.title = QStringLiteral("List Cataloged Drives");
        // The default equals the fallback in listCatalogedDrives, so leaving the filter out gives
        // the same list with or without withDefaults.
        ActionParameter filter = option(
            parameter("filter", "Filter", ActionParameterType::driveFilter, QStringLiteral("all")), "filter");
        // The choices come from the same enum whose fromRaw reads the argument, so a new case is
        // offered here without a second list to maintain.
        for (CatalogDriveFilter f : CatalogDriveFilterEnum::allCases())
            filter.values << CatalogDriveFilterEnum::toRaw(f);
        d.parameters = {filter};
        d.summary = QStringLiteral("List ${filter} cataloged drives");
        actions.append({d, listCatalogedDrives});
    }
    {
        ActionDeclaration d;
        d.commandName = QStringLiteral("import");
        d.title = QStringLiteral("Import Catalog");
        ActionParameter file = positional(parameter("file", "Export File", ActionParameterType::file));
        file.description = QStringLiteral("A Quillmarsh JSON export; devices already catalogued are skipped.");
        d.parameters = {file};
        d.summary = QStringLiteral("Import the catalog export ${file}");
        // Marks the action as one that changes the catalog; the search, where-is and list-drives
        // declarations above leave the place at its default.
        d.place = ActionPlace::writes;
        actions.append({d, importCatalog});
    }
    {
        ActionDeclaration d;
        d.commandName = QStringLiteral("sample-data");
        d.title = QStringLiteral("Sample Data");
        ActionParameter op = positional(parameter("operation", "Operation", ActionParameterType::choice));
        op.values = {QStringLiteral("load"), QStringLiteral("remove")};
        op.description = QStringLiteral("load adds six offline demo devices (once); remove takes them out again.");
        d.parameters = {op};
        d.summary = QStringLiteral("${operation} the sample devices");
        d.place = ActionPlace::writes;
        actions.append({d, sampleData});
    }
    // The actions from other sources follow the ones declared here. Command names must stay unique
    // across all of them, because named() returns the first match and would never reach a second.
    actions.append(CatalogActions::driveCareActions());
    actions.append(ScanEjectActions::scanConnectedDrives());
    actions.append(ScanEjectActions::ejectCatalogedDrive());
    return actions;
}

} // namespace

// Compares names exactly, case included, and returns null when none fits. The pointer leads into
// this declaration's own list, so it must not outlive the declaration or a change to that list.
const ActionParameter* ActionDeclaration::parameter(const QString& name) const
{
    for (const ActionParameter& p : parameters)
        if (p.name == name)
            return &p;
    return nullptr;
}

// The kind decides which member is read; the others are ignored even if filled. An empty drives or
// items list becomes an empty array, not null.
QJsonValue ActionValue::toJson() const
{
    QJsonArray list;
    switch (kind) {
    case Kind::text: return text;
    case Kind::number: return number;
    case Kind::drives:
        for (const CatalogDeviceEntity& e : drives)
            list.append(e.toJson());
        return list;
    case Kind::items:
        for (const CatalogItemEntity& e : items)
            list.append(e.toJson());
        return list;
    }
    // Reached only when kind holds none of the listed values; the result is then JSON null.
    return {};
}

namespace CatalogActions {

// Built on the first call and kept until the program ends, so references to the list and pointers
// from named() stay valid in between. The language makes this first construction safe across
// threads.
const QList<CatalogAction>& all()
{
    static const QList<CatalogAction> actions = makeActions();
    return actions;
}

const CatalogAction* named(const QString& commandName)
{
    for (const CatalogAction& a : all())
        if (a.declaration.commandName == commandName)
            return &a;
    return nullptr;
}

// Fills in what the caller left out and never replaces what was given, even a blank or a false.
// For "search" with just a query, limit becomes 20 and the three switches false. A parameter
// without a valid default stays absent, and the action then reads an empty value.
QVariantMap withDefaults(const ActionDeclaration& declaration, const QVariantMap& arguments)
{
    QVariantMap full = arguments;
    for (const ActionParameter& p : declaration.parameters)
        if (!full.contains(p.name) && p.defaultValue.isValid())
            full.insert(p.name, p.defaultValue);
    return full;
}

// Picks one of three sentences, and the order matters: untested names come first, even when items
// were found, because neither the total nor a "no match" can be relied on then.
QString searchDialog(const QString& query, const QList<CatalogItemEntity>& items, int64_t total,
                     int64_t untestedNames)
{
    // Never "no items matched" for names that were not tested.
    if (untestedNames > 0)
        return QStringLiteral("The pattern took too long to test against every name; ")
               + QLocale().toString(qlonglong(untestedNames))
               + (untestedNames == 1 ? QStringLiteral(" name was not tested.") : QStringLiteral(" names were not tested."));
    if (items.isEmpty())
        return QStringLiteral("No items matched ") + q() + query + q() + QStringLiteral(" in your catalog.");
    const CatalogItemEntity& top = items.front();
    // The plural follows the total, not the list length: 1 gives "match", 12 gives "matches". The
    // top match is the first item, so the search's ranking must be kept by the caller.
    QString s = QStringLiteral("Found ") + MatchTotal::text(total) + QStringLiteral(" match")
                + (total == 1 ? QString() : QStringLiteral("es")) + QStringLiteral(". Top match: ") + top.name
                + QStringLiteral(" on ") + top.deviceLabel;
    if (!top.deviceLocation.isEmpty())
        s += QStringLiteral(" (") + top.deviceLocation + u')';
    return s + u'.';
}

// Seven kept drives read "Found 7 drives: " followed by the first five labels; the sentence does
// not mention that two were left out.
QString listDrivesDialog(const QList<CatalogDeviceEntity>& kept)
{
    if (kept.isEmpty())
        return QStringLiteral("No cataloged drives matched that filter.");
    QStringList labels;
    for (qsizetype i = 0; i < kept.size() && i < namedDrives; ++i)
        labels << kept[i].label;
    return QStringLiteral("Found ") + QString::number(kept.size()) + QStringLiteral(" drive")
           + (kept.size() == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(": ") + labels.join(QStringLiteral(", "))
           + u'.';
}

// One overdue date is enough: a drive seen and verified today but last scanned 91 days ago is
// flagged. The comparison is strict, so a scan exactly 90 days old still passes.
bool needsAttention(const Device& device, const QDateTime& now)
{
    // Six calendar months, whose length in days varies, while the scan bound below is a fixed 90
    // days. This bound serves both the last sighting and the last verification.
    const QDateTime staleBound = now.addMonths(-6);
    const QDateTime scanBound = now.addDays(-90);
    // A date that was never set counts as before any bound, so a drive that has never been
    // verified needs attention from the start.
    const auto before = [](const std::optional<QDateTime>& date, const QDateTime& bound) {
        return !date || *date < bound;
    };
    return before(device.lastSeen(), staleBound) || before(device.lastScanned(), scanBound)
           || before(device.lastVerified(), staleBound);
}

} // namespace CatalogActions

} // namespace qm
