// quillmarsh export FILE [--format csv|json] [--drive ID|LABEL]...
//
// Writes devices with all their items to FILE: every device in label order,
// or the named ones in the order named. The format is the option's, else
// JSON for a name ending in ".json" and CSV otherwise. The export only
// reads, so it takes no catalog lock and runs beside a scan; the file
// appears only once complete, and a failure leaves an earlier file as it was.
#include "CommandLine.h"
#include "Commands.h"
#include "DriveNames.h"

#include "AtomicFile.h"
#include "DebugLog.h"
#include "Device.h"
#include "DeviceExportInfo.h"
#include "ExportService.h"
#include "OpenStores.h"
#include "SQLiteError.h"

#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace qm::cli {

namespace {

const char* const kUsage = "usage: quillmarsh export FILE [--format csv|json] [--drive ID|LABEL]...";

const char* const kHelp =
    "Exports catalogued devices with all their items, removed ones included, to FILE: a JSON\n"
    "document that \"quillmarsh import\" reads back, or a CSV table with one line per item.\n"
    "\n"
    "  --format F      csv or json (JSON when FILE ends in .json, CSV otherwise)\n"
    "  --drive D       only this device, by its id or label; repeat for more\n";

} // namespace

int runExport(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(DebugLog::terminal());
    const QString command = QStringLiteral("export");
    const QString usage = QString::fromLatin1(kUsage);

    QString file;
    std::optional<ExportFormat> format;
    QStringList drives;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (optionsEnded || !a.startsWith(QLatin1String("--"))) {
            if (!file.isEmpty())
                return usageError(command, QStringLiteral("one file at a time, not also \"%1\"").arg(a), usage);
            file = a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (isHelpOption(a))
            return printHelp(usage, QString::fromLatin1(kHelp));
        const bool isFormat = a == QLatin1String("--format") || a.startsWith(QLatin1String("--format="));
        const bool isDrive = a == QLatin1String("--drive") || a.startsWith(QLatin1String("--drive="));
        if (!isFormat && !isDrive)
            return usageError(command, QStringLiteral("unknown option \"%1\"").arg(a), usage);
        QString value;
        if (a.contains(QLatin1Char('=')))
            value = a.section(QLatin1Char('='), 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return usageError(command, QStringLiteral("%1 needs a value").arg(a), usage);
        if (isFormat) {
            format = ExportFormats::fromRaw(value);
            if (!format)
                return usageError(command, QStringLiteral("unknown format \"%1\"").arg(value), usage);
        } else {
            drives << value;
        }
    }
    if (file.isEmpty())
        return usageError(command, QStringLiteral("no file given"), usage);

    QString failure;
    // Export only reads: beside a running Quillmarsh read-only, else under
    // the lock (which also puts a staged restore in place first).
    std::optional<OpenStores> opened = openStoresSaying(StoreAccess::read, err);
    if (!opened)
        return 1;

    const QList<Device*> all = opened->registry->devicesByLabel();
    QList<DeviceExportInfo> chosen;
    if (drives.isEmpty()) {
        for (const Device* d : all)
            chosen << DeviceExportInfo::from(*d);
    } else {
        QList<const Device*> picked;
        for (const QString& name : drives) {
            const auto named = std::find_if(all.cbegin(), all.cend(), [&](const Device* d) { return namesDrive(name, *d); });
            const Device* match = named == all.cend() ? nullptr : *named;
            if (!match) {
                QStringList labels;
                for (const Device* d : all)
                    labels << d->label();
                err << "quillmarsh export: no device \"" << name << "\" in the catalog"
                    << closestDrivesText(name, labels) << "\n";
                return 1;
            }
            if (!picked.contains(match))
                picked << match;
        }
        for (const Device* d : picked)
            chosen << DeviceExportInfo::from(*d);
    }
    const ExportFormat chosenFormat = format.value_or(ExportFormats::forFileName(file));

    // On a terminal the count redraws in place; elsewhere only the result shows.
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    auto progress = [terminal](int64_t n) {
        if (!terminal)
            return;
        std::fprintf(stdout, "\r\x1b[KExported %lld items...", static_cast<long long>(n));
        std::fflush(stdout);
    };
    int64_t count = 0;
    try {
        count = ExportService::exportCatalog(chosen, *opened->store, chosenFormat, file, progress);
    } catch (const FileWriteError& e) {
        if (terminal)
            std::fputs("\r\x1b[K", stdout);
        err << "quillmarsh export: " << e.message() << "\n";
        return 1;
    } catch (const SQLiteError& e) {
        if (terminal)
            std::fputs("\r\x1b[K", stdout);
        err << "quillmarsh export: the catalog could not be read: " << e.description() << "\n";
        return 1;
    }
    if (terminal)
        std::fputs("\r\x1b[K", stdout);
    std::fflush(stdout);
    out << "Exported " << count << (count == 1 ? " item" : " items") << " of " << chosen.size()
        << (chosen.size() == 1 ? " device" : " devices") << " to " << file << " ("
        << ExportFormats::toRaw(chosenFormat) << ")\n";
    return 0;
}

} // namespace qm::cli
