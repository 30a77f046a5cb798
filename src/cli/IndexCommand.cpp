// quillmarsh index [--device NAME] [--passages] [--cap-mb N] [--stats] [--clear]
//
// Builds the meaning index with the embedding backend in use: every device
// in label order (or the one named), one after another, each until all its
// files are handled, the vector files reach the size cap or the catalog
// volume runs low on space. One line per batch says how far the device is.
// Indexing writes the catalog, so the catalog folder's lock is taken first,
// as a scan does; Ctrl+C gives up waiting, or stops indexing after the item
// at hand (exit 3). --stats prints each device's state, --clear deletes the
// whole meaning index.
#include "CatalogWriteLock.h"
#include "CommandLine.h"
#include "Commands.h"
#include "DriveNames.h"

#include "ByteCountFormat.h"
#include "CatalogFolderLock.h"
#include "DebugLog.h"
#include "DiskSpace.h"
#include "Device.h"
#include "EmbeddingBackends.h"
#include "MeaningSearch.h"
#include "OpenStores.h"
#include "OptionalModelSession.h"
#include "SQLiteError.h"
#include "SemanticCatalog.h"

#include <QTextStream>

#include <csignal>
#include <exception>

namespace qm::cli {

namespace {

// Kept on two lines of source but printed as one; --verbose is accepted here as well as in the
// help below.
const char* const kUsage =
    "usage: quillmarsh index [--device NAME] [--passages] [--cap-mb N] [--stats] [--clear] [--verbose]";

const char* const kHelp =
    "Builds the meaning index, so that meaning:WORDS (or about:WORDS) finds items by what they are\n"
    "about rather than by their words. Every device is indexed in turn, or only the one named;\n"
    "items already indexed are skipped, so a second run only handles what changed.\n"
    "\n"
    "  --device NAME   only this device (its label or identifier)\n"
    "  --passages      also index passages of fully captured document text\n"
    "  --cap-mb N      stop when all vector files together would pass N megabytes (500 unless told)\n"
    "  --stats         print each device's indexed and eligible files and its vector file's size\n"
    "  --clear         delete the whole meaning index\n"
    "  --verbose       also show the messages of the libraries below\n";

// Written by the signal handler and polled by the indexing. A handler may portably write little
// more than a volatile sig_atomic_t. Nothing here sets it back to 0, so one Ctrl+C counts for the
// rest of the run.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

} // namespace

// Goes through the options, the backend, the lock and the stores in that order, so a mistyped
// option is refused before the catalog is locked or opened. Then exactly one of clearing,
// statistics or indexing runs. An interrupted indexing returns 3, a failure 1.
int runIndex(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(DebugLog::terminal());
    const QString command = QStringLiteral("index");
    const QString usage = QString::fromLatin1(kUsage);

    // No value means every device; an empty name is refused below, so a value present here is
    // never empty.
    std::optional<QString> deviceName;
    bool passages = false;
    bool stats = false;
    bool clear = false;
    int64_t capMB = MeaningIndexing::kDefaultCapMB;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // The command has no positional arguments, so "--" only turns whatever follows it into an
        // error: "index -- --stats" is refused at "--stats".
        if (optionsEnded || !a.startsWith(QLatin1String("--")))
            return usageError(command, QStringLiteral("unexpected argument \"%1\"").arg(a), usage);
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (isHelpOption(a))
            return printHelp(usage, QString::fromLatin1(kHelp), true);
        // Reads both spellings of an option's value. For "--cap-mb 200" it takes the next argument
        // and moves i past it, so the loop does not meet "200" as an argument of its own. It
        // returns false only when that next argument is missing.
        auto valueOf = [&](const QString& name, QString& value) {
            if (a == name) {
                if (i + 1 >= arguments.size())
                    return false;
                value = arguments[++i];
                return true;
            }
            // Skips the name and its "=": "--cap-mb" has 8 characters, so "--cap-mb=200" is cut at
            // position 9, leaving "200".
            value = a.mid(name.size() + 1);
            return true;
        };
        if (a == QLatin1String("--verbose")) {
            DebugLog::setEcho(true);
        } else if (a == QLatin1String("--passages")) {
            passages = true;
        } else if (a == QLatin1String("--stats")) {
            stats = true;
        } else if (a == QLatin1String("--clear")) {
            clear = true;
        } else if (a == QLatin1String("--device") || a.startsWith(QLatin1String("--device="))) {
            QString value;
            if (!valueOf(QStringLiteral("--device"), value) || value.isEmpty())
                return usageError(command, QStringLiteral("--device needs a name"), usage);
            deviceName = value;
        } else if (a == QLatin1String("--cap-mb") || a.startsWith(QLatin1String("--cap-mb="))) {
            QString value;
            // Starts false and stays so when the value is missing; toLongLong also leaves it false
            // for text that is no number or overflows. One test below thus covers all these cases,
            // and capMB < 1 catches 0 and negatives.
            bool ok = false;
            if (valueOf(QStringLiteral("--cap-mb"), value))
                capMB = value.toLongLong(&ok);
            if (!ok || capMB < 1)
                return usageError(command, QStringLiteral("the cap must be a whole number of megabytes above 0"),
                                  usage);
        } else {
            return usageError(command, QStringLiteral("unknown option \"%1\"").arg(a), usage);
        }
    }
    // clearAllSemantic takes no device, so a --device beside --clear would narrow nothing; the
    // combination is refused before anything is deleted.
    if (clear && (stats || passages || deviceName))
        return usageError(command, QStringLiteral("--clear goes alone"), usage);

    // Declared before the backend and the stores, so it is destroyed after both.
    const OptionalModelSession optionalModel;
    const EmbeddingBackends::BackendPtr backend = EmbeddingBackends::current();
    // Past this test the backend can be null only with --clear, which returns before the backend
    // is used. The code for --stats and for indexing relies on that and does not test it again.
    if (!backend && !clear) {
        err << "Meaning search is off: no embedding backend is available.\n";
        return 1;
    }

    // One writer per catalog folder: wait for a scan, an import or another
    // index. From then on Ctrl+C stops the indexing between batches.
    int lockCode = 0;
    CatalogLockWay way;
    way.doneByApplication = QStringLiteral("It builds the meaning index itself, in the background, for the devices "
                                           "whose meaning search is on.");
    // Held until the function returns. The stores are declared later and so are destroyed first,
    // which means the lock is let go only once they are gone.
    const std::unique_ptr<CatalogFolderLock> lock =
        takeCatalogLock(command, QStringLiteral("nothing was indexed"), lockCode, way);
    if (!lock)
        return lockCode;
    // Installed only once the lock is held; from here a signal just sets the flag, and the process
    // ends through the normal returns.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    QString failure;
    std::optional<OpenStores> opened = openDefaultStores(failure);
    if (!opened) {
        err << failure << "\n";
        return 1;
    }
    CatalogStore& store = *opened->store;

    try {
        // Must stay ahead of the code below, which dereferences a backend that may be null here.
        if (clear) {
            SemanticCatalog(store).clearAllSemantic();
            out << "The meaning index is cleared.\n";
            return 0;
        }

        QList<MeaningIndexing::Target> targets;
        for (const Device* d : opened->registry->devicesByLabel()) {
            // Every device that namesDrive accepts is taken, so one name can select several.
            if (!deviceName || namesDrive(*deviceName, *d))
                targets.append(MeaningIndexing::Target{d->idText(), d->label()});
        }
        // An empty list is an error only when a name was given; a catalog without devices goes on
        // with nothing to do.
        if (deviceName && targets.isEmpty()) {
            QStringList labels;
            for (const Device* d : opened->registry->devicesByLabel())
                labels << d->label();
            err << "quillmarsh index: no device named \"" << *deviceName << "\"" << closestDrivesText(*deviceName, labels)
                << "\n";
            return 1;
        }

        if (stats) {
            const SemanticCatalog semantic(store);
            for (const MeaningIndexing::Target& t : targets) {
                // The counts are asked for the id of the backend in use, the same one that
                // indexing would run with.
                const SemanticStats s = semantic.semanticStats(t.deviceID, backend->id()).result();
                out << t.label << ": " << s.indexed << " indexed, " << s.eligible << " eligible, "
                    << ByteCountFormat::file(s.bytes) << "\n";
            }
            return 0;
        }

        out << "Indexing with " << backend->displayName() << "\n";
        // The stream buffers its text, so without the flush here and after each progress line the
        // output could appear only at the end.
        out.flush();
        bool failed = false;
        // The three callbacks run while the devices are handled: the first is asked whether to
        // stop, the second draws progress, the third reports a device's problem.
        const int64_t handled = MeaningIndexing::indexDevices(
            store, targets, *backend, MeaningIndexing::capBytes(capMB), passages, [] { return interrupted != 0; },
            [&](const MeaningIndexing::Target& t, const SemanticIndexer::Progress& p) {
                out << t.label << ": " << p.done << " of " << p.total << "\n";
                out.flush();
            },
            [&](const MeaningIndexing::Target& t, const QString& problem) {
                // Remembered because a problem arrives through this callback and not as an
                // exception; otherwise the exit code would be 0.
                failed = true;
                err << "quillmarsh index: " << t.label << ": " << problem << "\n";
                err.flush();
            });
        out << handled << (handled == 1 ? " item handled\n" : " items handled\n");
        // Tested before the disk and the failures, so an interrupted run returns 3 even if a
        // device also had a problem.
        if (interrupted)
            return 3;
        // The indexer stops before a batch when the disk guard says no; with
        // items still waiting that is an unfinished index, said as such.
        if (const std::optional<DiskSpace::Low> low = DiskSpace::check(store.directory(), 0)) {
            const SemanticCatalog semantic(store);
            int64_t waiting = 0;
            for (const MeaningIndexing::Target& t : targets) {
                const SemanticStats s = semantic.semanticStats(t.deviceID, backend->id()).result();
                // Clamped per device, so a surplus on one cannot hide work on another: with 12
                // indexed of 10 eligible and 0 of 5, the sum is 0 + 5 = 5, not 3.
                waiting += std::max<int64_t>(0, s.eligible - s.indexed);
            }
            // Low space alone is no failure: with nothing waiting, the index is complete and the
            // result depends on the devices' problems only.
            if (waiting > 0) {
                err << "Indexing stopped with " << waiting << (waiting == 1 ? " item" : " items")
                    << " left to index. " << low->message() << "\n";
                return 1;
            }
        }
        return failed ? 1 : 0;
    } catch (const SQLiteError& e) {
        err << "quillmarsh index: " << e.description() << "\n";
    } catch (const std::exception& e) {
        err << "quillmarsh index: " << e.what() << "\n";
    }
    // Reached only from the handlers above, as every path through the try block returns.
    return 1;
}

} // namespace qm::cli
