// quillmarsh search QUERY [--limit N] [--json]
//
// Runs one search of the catalog through the same objects the application
// uses: the registry's devices become the search context (so device: and
// location words work), CatalogSearch runs the request, and the first page
// is printed as tab-separated lines of name, device, path, size and
// modification time, followed by the total; or, with --json, as one JSON
// object. Query problems are printed as notes and never stop the search.
#include "Commands.h"
#include "OpenStores.h"

#include "ByteCountFormat.h"
#include "CalendarSettings.h"
#include "CatalogLocation.h"
#include "CatalogSearch.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "Device.h"
#include "RegistryError.h"
#include "RegistryStore.h"
#include "SQLiteError.h"
#include "VolumeRecord.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <exception>
#include <memory>

namespace qm::app {

namespace {

constexpr int kDefaultLimit = 100;

const char* const kUsage = "usage: quillmarsh search QUERY [--limit N] [--json]\n";

// Fills the same fields as searchContextOf in RegistrySearchContext.cpp. A change to one has to be
// made in the other, or the two would match device words differently.
SearchContext contextOf(const RegistryStore& registry)
{
    SearchContext context;
    for (const Device* d : registry.devicesByLabel()) {
        DeviceSearchInfo info;
        info.id = d->idText();
        info.label = d->label();
        info.tags = d->tags();
        info.location = d->location();
        info.haystack = DeviceSearchInfo::makeHaystack(d->label(), d->location(), d->notes(), d->caseNumber(),
                                                       d->vendor(), d->model(), d->tags());
        context.devices.append(info);
        for (const VolumeRecord* v : d->volumes())
            context.volumes.append({v->idText(), d->idText(), v->name()});
    }
    return context;
}

QString modifiedText(const CatalogRow& r)
{
    // A row without a modification time shows "-", so the column is never empty.
    return r.modified ? r.modified->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("-");
}

QString totalText(int64_t total)
{
    // From countCap upwards the printed total is no longer an exact number. The JSON output gives
    // the total as the search returned it.
    return total >= CatalogSearch::countCap ? QStringLiteral("more than 100000") : QString::number(total);
}

} // namespace

// Returns 2 for wrong usage, 1 when the stores cannot be opened or the search raises an
// SQLiteError, and 0 otherwise, also when nothing was found. Results go to standard output, notes
// and errors to standard error, so that the output can be piped.
int runSearch(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList words;
    int limit = kDefaultLimit;
    bool json = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--limit") || a.startsWith(QLatin1String("--limit="))) {
            QString value;
            // Takes all that follows the first "=", so "--limit=5=6" yields "5=6" and is refused
            // as a number. A final "--limit" with nothing after it leaves the value empty, which
            // fails the same check.
            if (a.contains(QLatin1Char('=')))
                value = a.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            bool ok = false;
            limit = value.toInt(&ok);
            if (!ok || limit < 1) {
                err << "quillmarsh search: the limit must be a whole number above 0\n" << kUsage;
                return 2;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "quillmarsh search: unknown option \"" << a << "\"\n" << kUsage;
            return 2;
        } else {
            // Options may stand before, between or after the words, since whatever is not an
            // option is collected in order.
            words << a;
        }
    }
    if (words.isEmpty()) {
        err << kUsage;
        return 2;
    }

    std::optional<OpenStores> opened = openDefaultStores(err);
    if (!opened)
        return 1;
    std::unique_ptr<RegistryStore>& registry = opened->registry;
    std::unique_ptr<CatalogStore>& store = opened->store;

    SearchRequest request;
    // Separate arguments and one quoted argument give the same query: both red car and "red car"
    // become the text red car. Quotation marks meant for the query itself have to survive the
    // shell.
    request.text = words.join(QLatin1Char(' ')).trimmed();
    request.context = contextOf(*registry);
    request.calendar = CalendarSettings::current();
    // Milliseconds to seconds, keeping the fraction: 2500 becomes 2.5.
    request.now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // Rows carry only a device id, so this finds the label to print without asking the registry
    // again for each row.
    QHash<QString, QString> labels;
    for (const DeviceSearchInfo& d : request.context.devices)
        labels.insert(d.id, d.label);

    SearchOutcome outcome;
    try {
        // Offset 0 with the limit gives the first page only; there is no option for a later one.
        CatalogSearch search(*store);
        outcome = search.search(request, limit, 0);
    } catch (const SQLiteError& e) {
        err << e.description() << "\n";
        return 1;
    }
    for (const QueryDiagnostic& d : outcome.query.diagnostics)
        err << "note: " << d.message << "\n";
    // Sends the notes out before any result is written, so on a terminal they appear above the
    // rows.
    err.flush();

    if (json) {
        QJsonArray rows;
        for (const CatalogRow& r : outcome.rows) {
            QJsonObject o;
            o.insert(QStringLiteral("id"), qint64(r.id));
            o.insert(QStringLiteral("name"), r.name);
            // Falls back to the id itself when the registry has no such device, so a row still
            // says where it belongs.
            o.insert(QStringLiteral("device"), labels.value(r.deviceID, r.deviceID));
            o.insert(QStringLiteral("deviceID"), r.deviceID);
            o.insert(QStringLiteral("volumeID"), r.volumeID);
            o.insert(QStringLiteral("path"), r.path);
            o.insert(QStringLiteral("isDir"), r.isDir);
            o.insert(QStringLiteral("kind"), ItemKinds::toRaw(r.kind));
            o.insert(QStringLiteral("size"), qint64(r.size));
            // UTC in ISO form, unlike the local time of the plain listing, so the value does not
            // depend on the machine's time zone. A missing time becomes null and the key stays
            // present.
            o.insert(QStringLiteral("modified"),
                     r.modified ? QJsonValue(r.modified->toUTC().toString(Qt::ISODate)) : QJsonValue());
            rows.append(o);
        }
        QJsonObject doc;
        doc.insert(QStringLiteral("query"), request.text);
        // Counts the matches and not the rows below, which the limit may have cut short.
        doc.insert(QStringLiteral("total"), qint64(outcome.total));
        doc.insert(QStringLiteral("usedSubstringFallback"), outcome.usedSubstringFallback);
        doc.insert(QStringLiteral("elapsed"), outcome.elapsed);
        doc.insert(QStringLiteral("rows"), rows);
        out << QJsonDocument(doc).toJson(QJsonDocument::Indented);
        return 0;
    }

    for (const CatalogRow& r : outcome.rows) {
        // Five columns, separated by tabs, in a fixed order. A folder gets "-" for its size, so
        // the later column does not shift.
        out << r.name << '\t' << labels.value(r.deviceID, r.deviceID) << '\t' << r.path << '\t'
            << (r.isDir ? QStringLiteral("-") : ByteCountFormat::file(r.size)) << '\t' << modifiedText(r) << '\n';
    }
    out << "Total: " << totalText(outcome.total);
    // With 250 matches and the default limit this reads "Total: 250 (showing 100)". When the rows
    // are all there, the addition is left out.
    if (outcome.rows.size() < outcome.total)
        out << " (showing " << outcome.rows.size() << ")";
    if (outcome.usedSubstringFallback)
        out << "; names merely containing the words included";
    out << "\n";
    return 0;
}

} // namespace qm::app
