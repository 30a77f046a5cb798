// quillmarsh import FILE [--json]
//
// Adds the devices of a JSON export to the catalog as new devices, skipping
// those already known by an identity key. The import writes the catalog, so
// it first takes the catalog folder's lock, as a scan does, and waits while
// another process holds it (saying which); Ctrl+C gives up waiting (exit 3).
// After that Ctrl+C (or a termination request) cancels the import, which
// lands whole or not at all: until the catalog's transaction commits the
// import stops and says nothing was imported (exit 3); once it has
// committed, the devices are saved to the registry before the command ends,
// so the catalog never holds rows of a device the registry lacks.
#include "ActionRunner.h"
#include "CatalogWriteLock.h"
#include "CommandLine.h"
#include "Commands.h"
#include "SearchIndexRenewal.h"

#include "CatalogFolderLock.h"
#include "DebugLog.h"
#include "ImportError.h"
#include "ImportService.h"
#include "InstanceHandover.h"
#include "OpenStores.h"
#include "SQLiteError.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <csignal>

namespace qm::cli {

namespace {

const char* const kUsage = "usage: quillmarsh import FILE [--json]";

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

const char* const kHelp =
    "Adds the devices of a Quillmarsh JSON export, with their volumes and items, to the catalog as\n"
    "new devices. Devices that share an identity key with one already catalogued are skipped. A\n"
    "file with anything unsafe in it is refused whole, and a failed import changes nothing.\n"
    "Ctrl+C cancels the import until its items are in the catalog, and then nothing is imported;\n"
    "after that it finishes.\n"
    "\n"
    "  --json   print the counts as one JSON object\n";

} // namespace

int runImport(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(DebugLog::terminal());
    const QString command = QStringLiteral("import");
    const QString usage = QString::fromLatin1(kUsage);

    QString file;
    bool json = false;
    bool optionsEnded = false;
    for (const QString& a : arguments) {
        if (optionsEnded || !a.startsWith(QLatin1String("--"))) {
            if (!file.isEmpty())
                return usageError(command, QStringLiteral("one file at a time, not also \"%1\"").arg(a), usage);
            file = a;
        } else if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (isHelpOption(a)) {
            return printHelp(usage, QString::fromLatin1(kHelp), true);
        } else if (a == QLatin1String("--json")) {
            json = true;
        } else {
            return usageError(command, QStringLiteral("unknown option \"%1\"").arg(a), usage);
        }
    }
    if (file.isEmpty())
        return usageError(command, QStringLiteral("no file given"), usage);

    // The running application holds the catalog: the import runs in it.
    if (runningInstance()) {
        QVariantMap values{{QStringLiteral("file"), file}};
        return printOutcome(runAction(*CatalogActions::named(command), values), json);
    }

    // One writer per catalog folder: wait for a scan or another import.
    // Ends last, once the stores have closed and the lock is let go.
    SearchIndexRenewal renewal;
    int lockCode = 0;
    const std::unique_ptr<CatalogFolderLock> lock =
        takeCatalogLock(command, QStringLiteral("nothing was imported"), lockCode);
    if (!lock)
        return lockCode;
    interrupted = 0;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    std::optional<OpenStores> opened = openStoresSaying(StoreAccess::write, err);
    if (!opened)
        return 1;
    renewal.follow(*opened->store);

    QFutureWatcher<ImportService::Result> watcher;
    QObject::connect(&watcher, &QFutureWatcher<ImportService::Result>::finished, [&] {
        QCoreApplication::exit(0);
    });
    watcher.setFuture(
        ImportService::importJSON(file, *opened->registry, *opened->store, {}, [] { return interrupted != 0; }));
    if (!watcher.isFinished())
        QCoreApplication::exec();
    renewal.check(*opened->store);

    try {
        const ImportService::Result r = watcher.future().result();
        if (json) {
            QJsonObject o;
            o.insert(QStringLiteral("devicesCreated"), qint64(r.devicesCreated));
            o.insert(QStringLiteral("itemsWritten"), qint64(r.itemsWritten));
            out << QJsonDocument(o).toJson(QJsonDocument::Compact) << "\n";
        } else {
            out << ImportService::finishedMessage(r) << "\n";
        }
        return 0;
    } catch (const ImportError& e) {
        if (e.kind() == ImportError::Kind::cancelled) {
            out << e.message() << "\n";
            return 3;
        }
        err << "Import failed: " << e.message() << "\n";
    } catch (const SQLiteError& e) {
        err << "Import failed: " << e.description() << "\n";
    } catch (const std::exception& e) {
        err << "Import failed: " << e.what() << "\n";
    }
    return 1;
}

} // namespace qm::cli
