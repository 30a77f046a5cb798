// quillmarsh search QUERY [--limit N] [--online-only] [--by-meaning] [--literal] [--json]
//
// The Search Catalog action on a headless application state: the text is
// read by the plain-English rules (unless --literal), words also match
// device names, the registry's devices are the search context, and the first page
// is printed as tab-separated lines of name, device, path, size and
// modification time (control characters and bytes that were not UTF-8
// escaped, so a line is always one record), followed by the total; or, with
// --json, as one JSON object. Query problems are printed as notes and never stop the search.
#include "ActionRunner.h"
#include "CommandLine.h"
#include "Commands.h"

#include "ByteCountFormat.h"
#include "CatalogLocation.h"
#include "DebugLog.h"
#include "FileNames.h"
#include "LineText.h"
#include "MatchTotal.h"
#include "MeaningSearch.h"
#include "MeaningSearchNote.h"
#include "CatalogSearch.h"
#include "OpenStores.h"
#include "OptionalModelSession.h"
#include "RegistrySearchContext.h"
#include "SearchError.h"
#include "SearchIndexPreload.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <exception>
#include <memory>

namespace qm::cli {

namespace {

constexpr int kDefaultLimit = 100;

const char* const kUsage =
    "usage: quillmarsh search QUERY [--limit N] [--online-only] [--by-meaning] [--literal] [--json] [--verbose]";

const char* const kHelp =
    "Searches the catalog with the query language: words match names, paths, metadata, text read\n"
    "from images, image labels and places; document text and transcripts only with content:\n"
    "(content:invoice, content:\"quarterly results\"); a scan with the standard profile keeps\n"
    "the first ~4,000 characters of a document's text, one with the deep profile up to 100,000.\n"
    "\"a phrase\", -word to exclude, field filters such as kind:image, size:>1MB, modified:2024,\n"
    "device:NAME. Prints name, device, path, size and date, one item a line, then the total.\n"
    "Put -- before a query that starts with \"--\".\n"
    "\n"
    "The answer sentence goes to stderr (and into the JSON as \"dialog\").\n"
    "\n"
    "  --limit N       at most N items (100 unless told, 200 at most)\n"
    "  --online-only   only items on drives connected now\n"
    "  --by-meaning    also search by meaning\n"
    "  --literal       the words as typed, without the plain-English reading\n"
    "  --json          one JSON object instead of lines\n"
    "  --desktop       as the desktop entry runs it: in the application, the query asked for\n"
    "                  in a dialog when not given, the answer shown as a notification\n"
    "  --verbose       also show the messages of the libraries below\n";

QString modifiedText(const CatalogRow& r)
{
    return r.modified ? r.modified->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("-");
}

// A search that could not test every name answered only part of the
// question: what it found is printed, the dialog says why, and it exits 1.
int untestedExit(const SearchOutcome& outcome)
{
    return outcome.untestedNames > 0 ? 1 : 0;
}

QString totalText(int64_t total)
{
    return MatchTotal::isCapped(total) ? MatchTotal::text(total) : QString::number(total);
}

} // namespace

int runSearch(const QStringList& arguments)
{
    // From the desktop entry: the Search Catalog action, run in the application.
    const qsizetype desktop = arguments.indexOf(QStringLiteral("--desktop"));
    const qsizetype end = arguments.indexOf(QStringLiteral("--"));
    if (desktop >= 0 && (end < 0 || desktop < end))
        return runCatalogAction(QStringLiteral("search"), arguments);

    QTextStream out(stdout);
    QTextStream err(DebugLog::terminal());

    const QString command = QStringLiteral("search");
    const QString usage = QString::fromLatin1(kUsage);
    QStringList words;
    int limit = kDefaultLimit;
    bool json = false;
    bool optionsEnded = false;
    QVariantMap arguments_;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (optionsEnded || !a.startsWith(QLatin1String("--"))) {
            words << a;
        } else if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (isHelpOption(a)) {
            return printHelp(usage, QString::fromLatin1(kHelp));
        } else if (a == QLatin1String("--verbose")) {
            DebugLog::setEcho(true);
        } else if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--online-only")) {
            arguments_.insert(QStringLiteral("onlineOnly"), true);
        } else if (a == QLatin1String("--by-meaning")) {
            arguments_.insert(QStringLiteral("byMeaning"), true);
        } else if (a == QLatin1String("--literal")) {
            arguments_.insert(QStringLiteral("literal"), true);
        } else if (a == QLatin1String("--limit") || a.startsWith(QLatin1String("--limit="))) {
            QString value;
            if (a.contains(QLatin1Char('=')))
                value = a.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            bool ok = false;
            limit = value.toInt(&ok);
            if (!ok || limit < 1)
                return usageError(command, QStringLiteral("the limit must be a whole number above 0"), usage);
        } else {
            return usageError(command, QStringLiteral("unknown option \"%1\"").arg(a), usage);
        }
    }
    if (words.isEmpty())
        return usageError(command, QStringLiteral("no query given"), usage);
    // Read while the catalog, the registry and the drives are opened.
    const SearchIndexPreload preload(CatalogLocation::directory());
    const OptionalModelSession optionalModel;

    // Read-only beside a running Quillmarsh, which holds the catalog.
    arguments_.insert(QStringLiteral("query"), words.join(QLatin1Char(' ')));
    arguments_.insert(QStringLiteral("limit"), limit);
    const CatalogAction* action = CatalogActions::named(command);
    const ActionOutcome answer = runAction(*action, arguments_);
    if (answer.code != 0 || !answer.local || !answer.local->outcome) {
        err << (answer.error.isEmpty() ? QStringLiteral("The search failed.") : answer.error) << "\n";
        return 1;
    }
    const SearchOutcome& outcome = *answer.local->outcome;
    const QList<CatalogItemEntity>& items = answer.local->value.items;
    QHash<QString, QString> labels;
    for (const CatalogItemEntity& e : items)
        labels.insert(e.deviceID, e.deviceLabel);
    for (const QueryDiagnostic& d : outcome.query.diagnostics)
        err << "note: " << d.message << "\n";
    err << answer.dialog << "\n";
    if (arguments_.contains(QStringLiteral("byMeaning")))
        if (const std::optional<QString> note = meaningSearchNote())
            err << *note << "\n";
    err.flush();

    if (json) {
        QJsonArray rows;
        for (qsizetype n = 0; n < outcome.rows.size(); ++n) {
            const CatalogRow& r = outcome.rows[n];
            // The entity's fields first; the row's own names win where both have one.
            QJsonObject o = n < items.size() ? items[n].toJson() : QJsonObject();
            o.insert(QStringLiteral("id"), qint64(r.id));
            o.insert(QStringLiteral("name"), r.name);
            o.insert(QStringLiteral("device"), labels.value(r.deviceID, r.deviceID));
            o.insert(QStringLiteral("deviceID"), r.deviceID);
            o.insert(QStringLiteral("volumeID"), r.volumeID);
            o.insert(QStringLiteral("path"), r.path);
            // A path that was not valid UTF-8 on disk: its text cannot give
            // the bytes back, so they come along.
            if (FileNames::hasEscapes(r.path))
                o.insert(QStringLiteral("pathBytes"), QString::fromLatin1(FileNames::toNative(r.path).toBase64()));
            o.insert(QStringLiteral("isDir"), r.isDir);
            o.insert(QStringLiteral("kind"), ItemKinds::toRaw(r.kind));
            o.insert(QStringLiteral("size"), qint64(r.size));
            o.insert(QStringLiteral("modified"),
                     r.modified ? QJsonValue(r.modified->toUTC().toString(Qt::ISODate)) : QJsonValue());
            rows.append(o);
        }
        QJsonObject doc;
        doc.insert(QStringLiteral("query"), answer.local->searchedText);
        doc.insert(QStringLiteral("dialog"), answer.dialog);
        doc.insert(QStringLiteral("total"), qint64(outcome.total));
        doc.insert(QStringLiteral("usedSubstringFallback"), outcome.usedSubstringFallback);
        doc.insert(QStringLiteral("elapsed"), outcome.elapsed);
        doc.insert(QStringLiteral("rows"), rows);
        out << QJsonDocument(doc).toJson(QJsonDocument::Indented);
        return untestedExit(outcome);
    }

    for (const CatalogRow& r : outcome.rows) {
        out << lineField(r.name) << '\t' << lineField(labels.value(r.deviceID, r.deviceID)) << '\t'
            << lineField(r.path) << '\t' << (r.isDir ? QStringLiteral("-") : ByteCountFormat::file(r.size)) << '\t'
            << modifiedText(r) << '\n';
    }
    out << "Total: " << totalText(outcome.total);
    if (outcome.rows.size() < outcome.total)
        out << " (showing " << outcome.rows.size() << ")";
    if (outcome.usedSubstringFallback)
        out << "; names merely containing the words included";
    out << "\n";
    return untestedExit(outcome);
}

} // namespace qm::cli
