// The catalog actions as commands: where-is, list-drives, sample-data,
// summary, verify, risk, add-wanted and checklist, each also from the
// desktop with "--desktop"; and entities, which lists drives or items as the
// actions see them.
#include "ActionRunner.h"
#include "CommandLine.h"
#include "Commands.h"
#include "DriveNames.h"

#include "ActionEntities.h"
#include "ActionHost.h"
#include "DebugLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

namespace qm::cli {

// Finds the action by name, checks the words against its declaration to fill `values`, then hands
// those to the desktop or runs the action here. Returns 2 for a name no action has and 1 for an
// unknown drive; otherwise the step that ends the command supplies the exit code.
int runCatalogAction(const QString& name, const QStringList& arguments)
{
    const CatalogAction* action = CatalogActions::named(name);
    if (!action)
        return 2;
    // "--desktop" (before any "--"): started from the desktop entry.
    QStringList words = arguments;
    // Both positions are taken before anything is removed, so they refer to the same list. In
    // "--desktop -- x" the flag is at 0 and the separator at 1, so it counts; in "-- --desktop"
    // they are at 1 and 0, and the word stays an ordinary argument.
    const qsizetype end = words.indexOf(QStringLiteral("--"));
    const qsizetype at = words.indexOf(QStringLiteral("--desktop"));
    const bool desktop = at >= 0 && (end < 0 || at < end);
    if (desktop)
        words.removeAt(at);
    QVariantMap values;
    bool json = false;
    // A code returned here ends the command as it is; `values` and `json` are used only when there
    // is none.
    if (const std::optional<int> code = readActionArguments(action->declaration, words, values, json, desktop))
        return *code;
    // A drive the catalog does not know is an error here, before anything
    // runs (and before an application is started for it): the actions would
    // answer as if the drive were only offline or had nothing at risk.
    if (const QString drive = values.value(QStringLiteral("device")).toString(); !drive.isEmpty()) {
        // Reached only with a non-empty `device`: an action without that value reads an empty
        // string from the map and skips the lookup.
        if (const std::optional<QString> unknown = unknownDrive(drive)) {
            QTextStream(DebugLog::terminal()) << "quillmarsh " << name << ": " << *unknown << "\n";
            return 1;
        }
    }
    if (desktop)
        return runOnDesktop(*action, values);
    return printOutcome(runAction(*action, values), json);
}

namespace {

const char* const kEntitiesUsage = "usage: quillmarsh entities drive|item [--id ID]... [--matching TEXT] [--json]";
const char* const kEntitiesHelp =
    "Lists catalogued drives or items as the actions see them: by identifier (a drive's id or\n"
    "label, an item's row number) with --id, by text with --matching, else the suggestions (every\n"
    "drive; the first 20 items). One a line: title, tab, subtitle.\n"
    "\n"
    "  --id ID          an identifier; may be given more than once\n"
    "  --matching TEXT  drives whose label, location or kind holds the text; items a search finds\n"
    "  --json           print {\"value\": [...], \"dialog\": \"\"}\n";

} // namespace

// Reads the words in one pass, refuses combinations that make no sense, and only then starts the
// headless application whose host answers the query. Words are judged from left to right, so a bad
// word before a help option is reported as an error, while one after it is never looked at.
int runEntities(const QStringList& arguments)
{
    const QString command = QStringLiteral("entities");
    const QString usage = QString::fromLatin1(kEntitiesUsage);
    QString type;
    QStringList ids;
    std::optional<QString> matching;
    bool json = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (isHelpOption(a))
            return printHelp(usage, QString::fromLatin1(kEntitiesHelp));
        if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--id") || a == QLatin1String("--matching")) {
            // The next word is taken as the value whatever it looks like: in "--id --json" the
            // identifier is "--json", and JSON output stays off.
            if (i + 1 >= arguments.size())
                return usageError(command, QStringLiteral("%1 needs a value").arg(a), usage);
            // Identifiers add up, while a repeated --matching keeps only the last text. The
            // increment steps over the value so that the loop does not read it as a word of its
            // own.
            if (a == QLatin1String("--id"))
                ids << arguments[++i];
            else
                matching = arguments[++i];
        } else if (a.startsWith(QLatin1String("--"))) {
            return usageError(command, QStringLiteral("unknown option \"%1\"").arg(a), usage);
        } else if (type.isEmpty() && (a == QLatin1String("drive") || a == QLatin1String("item"))) {
            // The type can be set once; after it, a further type word falls through to the error
            // below.
            type = a;
        } else {
            return usageError(command, QStringLiteral("\"%1\" is neither drive nor item").arg(a), usage);
        }
    }
    if (type.isEmpty())
        return usageError(command, QStringLiteral("say drive or item"), usage);
    // An optional tells a text that was given from none at all, so even an empty --matching value
    // conflicts with --id.
    if (!ids.isEmpty() && matching)
        return usageError(command, QStringLiteral("--id and --matching do not go together"), usage);

    // Identifiers are preferred, then the text, then the suggestions; the check above has ruled
    // out having both of the first two.
    return withHeadlessApp(false, [&](ActionHost& host) {
        ActionOutcome o;
        QJsonArray list;
        if (type == QLatin1String("drive")) {
            const QList<CatalogDeviceEntity> drives = !ids.isEmpty() ? CatalogDeviceEntityQuery::entities(host, ids)
                                                      : matching ? CatalogDeviceEntityQuery::entities(host, *matching)
                                                                 : CatalogDeviceEntityQuery::suggestedEntities(host);
            for (const CatalogDeviceEntity& e : drives)
                list.append(e.toJson());
        } else {
            // Item queries give a future where drive queries give the list itself, so the items
            // have to be waited for before they can be added.
            const QFuture<QList<CatalogItemEntity>> found =
                !ids.isEmpty() ? CatalogItemEntityQuery::entities(host, ids)
                : matching     ? CatalogItemEntityQuery::entities(host, *matching)
                               : CatalogItemEntityQuery::suggestedEntities(host);
            QString error;
            for (const CatalogItemEntity& e : waitFor(found, error).value_or(QList<CatalogItemEntity>()))
                list.append(e.toJson());
        }
        o.value = list;
        return printOutcome(o, json);
    });
}

} // namespace qm::cli
