// The actions that hand out the catalog as a text and reach drive care:
// the catalog summary, integrity verification of a connected drive, the
// loss of one drive, adding search hits to the wanted list and the pull
// checklist of what is still wanted. Each reads the application only
// through its host.
#include "CatalogAction.h"

#include "ActionHost.h"
#include "ActionParts.h"
#include "ByteCountFormat.h"
#include "CatalogSummary.h"
#include "Device.h"
#include "VerifyReport.h"
#include "WantedEntry.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm {

namespace {

using namespace ActionParts;

// Upper end of the row clamp for a summary made from a search; the drive inventory is not cut.
constexpr int summaryLimitCap = 500;
// Upper end of the clamp on how many hits one call can put on the Wanted List.
constexpr int wantedLimitCap = 100;
// Passed as maxFindings to a verification, so it concerns the findings in the report, not the
// files read.
constexpr int verifyFindings = 500;

// Adds an "s" unless n is exactly 1, so 0 reads "0 drives". It fits only words with a regular
// plural.
QString plural(int64_t n, const char* word)
{
    return QString::fromLatin1(word) + (n == 1 ? QString() : QStringLiteral("s"));
}

// Has two paths that share the format: a blank query exports the drive inventory at once, any
// other text runs a search and exports its hits. In both the exported text is the value and a
// short count is the dialog.
QFuture<ActionResult> exportSummary(ActionHost& host, const QVariantMap& args)
{
    host.refreshOnlineState();
    // Trimming comes before the blank test, so a query of nothing but spaces also selects the
    // inventory.
    const QString query = args.value(QStringLiteral("query")).toString().trimmed();
    const CatalogSummaryFormat format =
        CatalogSummaryFormatEnum::fromRaw(args.value(QStringLiteral("format")).toString())
            .value_or(CatalogSummaryFormat::json);
    if (query.isEmpty()) {
        // The inventory lists every drive; the limit is for searches only.
        const QList<InventoryRow> rows = CatalogSummary::inventory(host);
        const QString dialog = QStringLiteral("Exported inventory for ") + QString::number(rows.size())
                               + u' ' + plural(rows.size(), "cataloged drive") + u'.';
        return QtFuture::makeReadyFuture(textResult(CatalogSummary::inventoryText(rows, format), dialog));
    }
    // A missing limit reads as 0 and becomes 1; 2000 becomes 500. The declared default of 50 has
    // to be filled in before the call.
    const int limit = std::clamp(args.value(QStringLiteral("limit")).toInt(), 1, summaryLimitCap);
    return host.search(CatalogItemEntityQuery::request(host, query), limit, 0)
        .then(QCoreApplication::instance(), [&host, format](const SearchOutcome& o) {
            QList<CatalogItemEntity> items;
            for (const CatalogRow& row : o.rows)
                items.append(CatalogItemEntity::from(row, host));
            // Counts the exported items rather than all matches, so a search cut off at 50 reads
            // "Exported 50 matching items."
            const QString dialog = QStringLiteral("Exported ") + QString::number(items.size()) + u' '
                                   + plural(items.size(), "matching item") + u'.';
            return textResult(CatalogSummary::searchText(items, format, host.binaryByteCounts()), dialog);
        });
}

// Resolves the drive, makes sure it is mounted, verifies it, then stores the report with the
// device. The findings are turned into JSON before the storing begins, so the answer is complete
// whether or not the storing succeeds in the end.
QFuture<ActionResult> verifyDrive(ActionHost& host, const QVariantMap& args)
{
    host.refreshOnlineState();
    const CatalogDeviceEntity drive =
        CatalogDeviceEntityQuery::argument(host, args.value(QStringLiteral("device")).toString());
    // May be null when no registry record fits the argument. No volume is looked up then, and the
    // answer is the same "not currently connected" text as for an unplugged drive.
    Device* device = CatalogDeviceEntityQuery::resolve(host, drive);
    // Only a volume recognised now by its identity keys is verified: a mount
    // point left behind, or another volume mounted there, would make every
    // file "missing", and that would be kept as the drive's state.
    const std::optional<std::pair<QString, QString>> mounted =
        device ? host.mountedVolume(*device) : std::nullopt;
    if (!mounted) {
        const QString text = q() + drive.label + q() + QStringLiteral(" is not currently connected. Connect the drive (")
                             + (drive.location.isEmpty() ? QStringLiteral("offline") : drive.location)
                             + QStringLiteral(") to verify its files.");
        return QtFuture::makeReadyFuture(textResult(text, text));
    }
    VerifyOptions options;
    // The argument counts decimal gigabytes: the declared default of 25 gives 25000000000 bytes,
    // while a missing argument reads as 0.
    options.maxBytes = CatalogActions::verifyByteBudget(args.value(QStringLiteral("maxGigabytes")).toDouble());
    options.maxFindings = verifyFindings;
    // The id is kept instead of the pointer, because the record can disappear while the
    // verification is running.
    const QUuid id = device->id();
    const QString label = drive.label;
    // The continuation returns a future of its own, and unwrap() flattens the two levels into one.
    // The caller thus gets the answer after the recording step has ended, not as soon as the files
    // have been read.
    return host.verifyVolume(drive.id, mounted->first, mounted->second, options)
        .then(QCoreApplication::instance(),
              [&host, id, label](const VerifyReport& report) {
                  const QString text = label + QStringLiteral(": ") + report.summaryLine();
                  ActionResult answer = textResult(text, text);
                  // Creates the list before the loop, so a verification without findings yields an
                  // empty list, which can be told apart from an action that has no findings at
                  // all.
                  answer.findings.emplace();
                  for (const VerifyFinding& f : report.findings) {
                      QJsonObject finding{{QStringLiteral("path"), f.path},
                                          {QStringLiteral("outcome"), VerifyOutcomes::toRaw(f.outcome)},
                                          {QStringLiteral("kind"), VerifyOutcomes::label(f.outcome)}};
                      // The key is left out when there is no note, so readers must test for it
                      // rather than expect an empty text.
                      if (const std::optional<QString> note = f.copyNote())
                          finding.insert(QStringLiteral("copyNote"), *note);
                      answer.findings->append(finding);
                  }
                  // Looks the device up afresh after the wait. If it is gone there is nothing to
                  // record against, but the finished report is still returned.
                  Device* again = host.device(id);
                  if (!again)
                      return QtFuture::makeReadyFuture(answer);
                  // Both branches hand back the same answer. Without onCanceled a cancelled
                  // recording would skip then() and cancel the whole result, and the caller would
                  // lose a verification that had completed.
                  return host.recordVerification(*again, report)
                      .then([answer] { return answer; })
                      .onCanceled([answer] { return answer; });
              })
        .unwrap();
}

// Asks the host which files would be lost with this drive and puts the totals into a sentence.
// Online state plays no part in the answer, so it is not refreshed here, and the drive need not be
// connected.
QFuture<ActionResult> simulateDriveRisk(ActionHost& host, const QVariantMap& args)
{
    const CatalogDeviceEntity drive =
        CatalogDeviceEntityQuery::argument(host, args.value(QStringLiteral("device")).toString());
    const QString label = drive.label;
    return host.lossIfDeviceFails(drive.id)
        .then(QCoreApplication::instance(), [&host, label](const CatalogStore::FileTotals& loss) {
            QString text;
            // The file count decides, not the bytes, so unique files of zero length are still
            // reported as a loss.
            if (loss.files != 0) {
                // The unit setting is read when the result arrives, so a change made while the
                // query was running already applies.
                const QString bytes =
                    host.binaryByteCounts() ? ByteCountFormat::binary(loss.bytes) : ByteCountFormat::file(loss.bytes);
                // "files" stays plural for one file, as the sentence has always read.
                text = QStringLiteral("If ") + q() + label + q() + QStringLiteral(" failed today, ")
                       + QLocale().toString(qlonglong(loss.files)) + QStringLiteral(" unique files (") + bytes
                       + QStringLiteral(") have no copy on any other cataloged drive.");
            } else {
                text = q() + label + q()
                       + QStringLiteral(" has 0 unique files at risk. Every cataloged file on this drive has at least "
                                        "one copy on another device.");
            }
            return textResult(text, text);
        });
}

// Queues the hits of a search, the best ones first up to maxItems, and answers with a number
// instead of a text.
QFuture<ActionResult> addToWantedList(ActionHost& host, const QVariantMap& args)
{
    const QString query = args.value(QStringLiteral("queryOrPath")).toString();
    // A missing maxItems reads as 0 and becomes 1; 250 becomes 100. The declared default is 10.
    const int limit = std::clamp(args.value(QStringLiteral("maxItems")).toInt(), 1, wantedLimitCap);
    return host.search(CatalogItemEntityQuery::request(host, query), limit, 0)
        .then(QCoreApplication::instance(), [&host, query](const SearchOutcome& o) {
            ActionResult r;
            r.value.kind = ActionValue::Kind::number;
            // Returns before addRowsToWanted is called, so a query without hits leaves the list
            // untouched.
            if (o.rows.isEmpty()) {
                r.dialog = QStringLiteral("No items matched ") + q() + query + q()
                           + QStringLiteral(" to add to the Wanted List.");
                return r;
            }
            host.addRowsToWanted(o.rows);
            // Rows already wanted count too: they are on the list, as asked.
            r.value.number = double(o.rows.size());
            r.dialog = QStringLiteral("Added ") + QString::number(o.rows.size()) + u' ' + plural(o.rows.size(), "item")
                       + QStringLiteral(" matching ") + q() + query + q() + QStringLiteral(" to the Wanted List.");
            return r;
        });
}

// Collects the open entries of the Wanted List, gives the host their ids with what is known of
// each drive, and renders the plan that comes back. The checklist is the value in both cases;
// copying it is an extra step.
QFuture<ActionResult> copyPullChecklist(ActionHost& host, const QVariantMap& args)
{
    // The fallback of true matches the declared default and the one in placeFor, so a call without
    // this argument is placed and carried out the same way.
    const bool copy = args.value(QStringLiteral("copyToClipboard"), true).toBool();
    // Connected drives become the first stops only when the set is current.
    host.refreshOnlineState();
    QList<int64_t> ids;
    QHash<int64_t, QString> names;
    for (const WantedEntry* e : host.wantedEntries()) {
        // Finished entries need no fetching, and an id of zero or below cannot stand for a catalog
        // item here, so neither reaches the plan.
        if (e->done() || e->itemID() <= 0)
            continue;
        ids << e->itemID();
        names.insert(e->itemID(), e->name());
    }
    // Tests the filtered ids, so a list whose entries are all done gets this text as well.
    if (ids.isEmpty()) {
        const QString text = QStringLiteral("Your Wanted List is currently empty.");
        return QtFuture::makeReadyFuture(textResult(text, text));
    }
    // Covers all registry devices, not just those holding wanted items, since which drives matter
    // is known only once the plan is made. The key is the device's id as text.
    QHash<QString, RetrievalPlan::DeviceMeta> meta;
    for (const Device* d : host.devices())
        meta.insert(d->idText(), {d->label(), d->locationDescription(), host.onlineDeviceIDs().contains(d->id())});
    // The names are captured by copy because the plan arrives after this function has returned;
    // rendering needs them to name the items by id.
    return host.retrievalPlan(ids, meta).then(QCoreApplication::instance(),
                                              [&host, names, copy](const RetrievalPlan& plan) {
                                                  const QString checklist = plan.renderChecklist(names);
                                                  if (copy)
                                                      host.copyToClipboard(checklist);
                                                  // Both counts come from the plan rather than from
                                                  // the ids sent in, so the sentence describes the
                                                  // checklist that was rendered, with one drive per
                                                  // step.
                                                  const QString dialog =
                                                      QStringLiteral("Prepared pull checklist for ")
                                                      + QString::number(plan.totalItems) + u' '
                                                      + plural(plan.totalItems, "wanted item")
                                                      + QStringLiteral(" across ")
                                                      + QString::number(plan.steps.size()) + u' '
                                                      + plural(plan.steps.size(), "drive") + u'.';
                                                  return textResult(checklist, dialog);
                                              });
}

} // namespace

namespace CatalogActions {

// Converts decimal gigabytes to whole bytes: 1.5 gives 1500000000. A result of 0 is what the
// action's parameter title calls unlimited.
int64_t verifyByteBudget(double gigabytes)
{
    // Written as a negated comparison so that NaN, for which each comparison is false, takes this
    // exit together with zero and negative numbers.
    if (!(gigabytes > 0))
        return 0;
    // Drops any fraction of a byte. The range test below must come before the cast, because
    // converting a double that int64_t cannot hold is undefined: 1e10 gigabytes are 1e19 bytes and
    // are clamped.
    const double bytes = std::trunc(gigabytes * 1e9);
    // 2^63 is the first double past the range; everything from there on is clamped.
    if (bytes >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    return int64_t(bytes);
}

// Declares the five actions carried out above and returns them for the full catalog list.
// Parameter names must match the keys their functions read, and each block has its own declaration
// so that no setting carries over to the next.
QList<CatalogAction> driveCareActions()
{
    QList<CatalogAction> actions;
    {
        ActionDeclaration d;
        d.commandName = QStringLiteral("summary");
        d.title = QStringLiteral("Export Catalog Summary");
        ActionParameter format = option(
            parameter("format", "Format", ActionParameterType::choice, QStringLiteral("json")), "format");
        // Choices are taken from the enum that exportSummary parses with, so the offered values
        // and the accepted ones stay the same.
        for (CatalogSummaryFormat f : CatalogSummaryFormatEnum::allCases())
            format.values << CatalogSummaryFormatEnum::toRaw(f);
        // The query has a default, unlike the required text of "search", so it can be left out to
        // get the inventory.
        d.parameters = {positional(parameter("query", "Search Query (Blank for Drive Inventory)",
                                             ActionParameterType::text, QString()),
                                   "QUERY"),
                        format,
                        option(parameter("limit", "Maximum Rows", ActionParameterType::integer, 50), "limit", true)};
        d.summary = QStringLiteral("Export ${format} catalog summary for ${query}");
        d.summaryBeneath = {QStringLiteral("limit")};
        actions.append({d, exportSummary});
    }
    {
        ActionDeclaration d;
        d.commandName = QStringLiteral("verify");
        d.title = QStringLiteral("Verify Drive Integrity");
        // Declared as a number, not an integer, so a fraction such as 0.5 can be given;
        // verifyByteBudget turns that into 500000000 bytes.
        ActionParameter gb = option(parameter("maxGigabytes", "Maximum Gigabytes to Verify (0 for Unlimited)",
                                              ActionParameterType::number, 25.0),
                                    "max-gb", true);
        gb.placeholder = QStringLiteral("N");
        d.parameters = {positional(parameter("device", "Drive", ActionParameterType::text), "DRIVE"), gb};
        d.summary = QStringLiteral("Verify integrity of ${device} up to ${maxGigabytes} GB");
        // The summary is written to the catalog and the registry.
        d.place = ActionPlace::writes;
        actions.append({d, verifyDrive});
    }
    {
        ActionDeclaration d;
        d.commandName = QStringLiteral("risk");
        d.title = QStringLiteral("Simulate Drive Failure Risk");
        d.parameters = {positional(parameter("device", "Drive", ActionParameterType::text), "DRIVE")};
        d.summary = QStringLiteral("Simulate failure risk for ${device}");
        actions.append({d, simulateDriveRisk});
    }
    {
        ActionDeclaration d;
        d.commandName = QStringLiteral("add-wanted");
        d.title = QStringLiteral("Add Item to Wanted List");
        ActionParameter query =
            positional(parameter("queryOrPath", "Query or File Path", ActionParameterType::text), "QUERY");
        query.description = QStringLiteral("Search query or file path to queue onto the Wanted List.");
        d.parameters = {query, option(parameter("maxItems", "Maximum Items to Add", ActionParameterType::integer, 10),
                                      "max", true)};
        d.summary = QStringLiteral("Add ${queryOrPath} to Wanted List");
        d.summaryBeneath = {QStringLiteral("maxItems")};
        // Running the action adds entries to the Wanted List, so it is declared as writing, unlike
        // "risk" above, which just reports.
        d.place = ActionPlace::writes;
        actions.append({d, addToWantedList});
    }
    {
        ActionDeclaration d;
        d.commandName = QStringLiteral("checklist");
        d.title = QStringLiteral("Copy Shelf Pull Checklist");
        // The value is true by default and the option is named for the opposite, so giving it on a
        // command line is meant to switch copying off.
        ActionParameter copy =
            option(parameter("copyToClipboard", "Copy to Clipboard", ActionParameterType::boolean, true), "no-clipboard");
        copy.description = QStringLiteral("The option leaves the clipboard alone; the checklist is printed either way.");
        d.parameters = {copy};
        d.summary = QStringLiteral("Get shelf pull checklist for Wanted List");
        d.summaryBeneath = {QStringLiteral("copyToClipboard")};
        // A clipboard's text lives as long as the process that set it, so
        // only the application can leave the checklist there.
        d.place = ActionPlace::application;
        // Decides per call and refines the fixed place above: with copying switched off nothing
        // touches the clipboard, and reading the catalog is enough. Its fallback for a missing
        // argument must stay equal to the one in copyPullChecklist, or a call could copy from a
        // process that is about to end.
        d.placeFor = [](const QVariantMap& args) {
            return args.value(QStringLiteral("copyToClipboard"), true).toBool() ? ActionPlace::application
                                                                                : ActionPlace::reads;
        };
        actions.append({d, copyPullChecklist});
    }
    return actions;
}

} // namespace CatalogActions

} // namespace qm
