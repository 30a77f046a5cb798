/*
 * Decides from names and folder layout whether a volume holds backups, and collects dated
 * snapshots per machine. looksLikeBackupVolume answers yes or no through hasBackupDB and
 * machineSparsebundles, while snapshots walks the database folder and turns to tmutilSnapshots for
 * a machine that yielded nothing. Both listing routes pass folder names through snapshotDate,
 * which therefore decides what counts as a snapshot. No state is kept between calls, so each
 * answer reflects the disk at that time.
 */
#include "TimeMachineDetector.h"

#include "ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <sys/stat.h>

namespace qm::TimeMachineDetector {

namespace {

const QString kBackupDB = QStringLiteral("Backups.backupdb");
const QString kBundleSuffix = QStringLiteral(".sparsebundle");
const QString kMachineMarker = QStringLiteral("com.apple.TimeMachine.MachineID.plist");

QString childPath(const QString& root, const QString& name)
{
    // A root of "/" already ends in a slash, and adding another would give "//name".
    return root.endsWith(QLatin1Char('/')) ? root + name : root + QLatin1Char('/') + name;
}

// Follows a symbolic link at the end of the path, as an existence test would.
bool hasBackupDB(const QString& root)
{
    return QFileInfo(childPath(root, kBackupDB)).isDir();
}

bool isBundleName(const QString& name)
{
    return name.toLower().endsWith(kBundleSuffix);
}

const QString kBackupEnding = QStringLiteral(".backup");
// The length of "yyyy-MM-dd-HHmmss": 10 for the date, 1 for the dash and 6 for the time.
constexpr qsizetype kStemLength = 17;

QStringList listAll(const QString& folder, bool includeHidden, bool* ok)
{
    QDir dir(folder);
    *ok = dir.exists() && dir.isReadable();
    // The flag separates a folder that cannot be listed from one that is merely empty, as both
    // return no names.
    if (!*ok)
        return {};
    // QDir::System also brings in entries such as broken links, which a plain listing leaves out.
    QDir::Filters filters = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
    if (includeHidden)
        filters |= QDir::Hidden;
    return dir.entryList(filters, QDir::NoSort);
}

// The entry itself must be a folder; a link to one does not count.
bool isRealFolder(const QString& path)
{
    struct stat st {};
    // lstat examines the link itself, where stat would report its target.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void sortByDate(QList<TMSnapshot>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const TMSnapshot& a, const TMSnapshot& b) { return a.date < b.date; });
}

} // namespace

std::optional<QDateTime> snapshotDate(const QString& name)
{
    // "2024-01-31-101500.backup" has 24 characters; without the 7 of the ending, the required 17
    // remain.
    const QString stem = name.endsWith(kBackupEnding) ? name.chopped(kBackupEnding.size()) : name;
    if (stem.size() != kStemLength)
        return std::nullopt;
    // QDateTime reads the pattern strictly: digits where it asks for them,
    // months 1..12 and so on. The result is local wall-clock time.
    for (QChar c : stem)
        if (!c.isDigit() && c != QLatin1Char('-'))
            return std::nullopt;
    const QDateTime date = QDateTime::fromString(stem, QStringLiteral("yyyy-MM-dd-HHmmss"));
    if (!date.isValid())
        return std::nullopt;
    // The name carries no zone, so the instant depends on the local time zone of the machine
    // reading it.
    return date.toUTC();
}

std::optional<QString> backupDB(const QString& root)
{
    if (!hasBackupDB(root))
        return std::nullopt;
    return childPath(root, kBackupDB);
}

QHash<QString, QList<TMSnapshot>> snapshots(const QString& db)
{
    QHash<QString, QList<TMSnapshot>> out;
    bool ok = false;
    const QStringList machines = listAll(db, false, &ok);
    if (!ok)
        return out;
    // The tool is given the folder that contains the database, not the database itself.
    const QString root = QFileInfo(db).path();
    for (const QString& machine : machines) {
        const QString machinePath = childPath(db, machine);
        if (!isRealFolder(machinePath))
            continue;
        bool listed = false;
        QList<TMSnapshot> list;
        // Hidden entries and plain files are listed too, but the name alone decides here. An
        // unreadable machine folder gives no names and so reaches the tool fallback like an empty
        // one.
        for (const QString& name : listAll(machinePath, true, &listed)) {
            if (const auto date = snapshotDate(name))
                list.append(TMSnapshot{machine, name, *date, childPath(machinePath, name)});
        }
        if (list.isEmpty()) {
            if (auto fromTool = tmutilSnapshots(root, machine))
                list = *fromTool;
        }
        if (list.isEmpty())
            continue;
        sortByDate(list);
        out.insert(machine, list);
    }
    return out;
}

std::optional<QList<TMSnapshot>> tmutilSnapshots(const QString& root, const QString& machine)
{
    const QString tool = QStringLiteral("/usr/bin/tmutil");
    if (!ProcessRunner::isExecutableFile(tool))
        return std::nullopt;
    const auto out = ProcessRunner::runProcess(tool, {QStringLiteral("listbackups"), QStringLiteral("-d"), root,
                                                      QStringLiteral("-m"), machine},
                                               std::nullopt, tmutilTimeoutSeconds);
    if (!out || out->status != 0)
        return std::nullopt;
    // One invalid byte sequence discards the whole output, so no snapshot gets a damaged path.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(out->stdout);
    if (utf8.hasError())
        return std::nullopt;
    QList<TMSnapshot> list;
    // Each line is taken as a snapshot's path: its last component supplies the name and date, and
    // the line is stored unchanged. Lines without a valid date are passed over.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString name = QFileInfo(line).fileName();
        if (const auto date = snapshotDate(name))
            list.append(TMSnapshot{machine, name, *date, line});
    }
    // An empty result becomes nothing, so the caller treats a tool that found no snapshots like a
    // missing one.
    if (list.isEmpty())
        return std::nullopt;
    return list;
}

QStringList machineSparsebundles(const QString& root, const std::optional<QStringList>& names)
{
    QStringList listed;
    if (names) {
        // Names supplied by the caller are trusted as the listing, and the root is not read again.
        listed = *names;
    } else {
        bool ok = false;
        listed = listAll(root, true, &ok);
        if (!ok)
            return {};
    }
    QStringList out;
    for (const QString& name : listed) {
        if (!isBundleName(name))
            continue;
        const QString bundle = childPath(root, name);
        // exists follows links and is false for a dangling one, so the second test lets a marker
        // that is a broken link count as well.
        if (QFileInfo::exists(childPath(bundle, kMachineMarker)) ||
            QFileInfo(childPath(bundle, kMachineMarker)).isSymLink())
            out.append(bundle);
    }
    return out;
}

bool looksLikeBackupVolume(const QString& root, const QString& /*name*/,
                           const std::optional<QStringList>& rootNames)
{
    if (rootNames) {
        // A listed backup database decides alone, even when it turns out to
        // be a plain file: the name is claimed and no bundle test is made.
        if (rootNames->contains(kBackupDB))
            return hasBackupDB(root);
        // This test on names alone spares the disk for volumes without a candidate; the marker
        // check after it has to touch each bundle.
        if (std::none_of(rootNames->begin(), rootNames->end(), isBundleName))
            return false;
        return !machineSparsebundles(root, rootNames).isEmpty();
    }
    // Without a listing, the cheaper folder test runs first, and the root is listed for bundles
    // only when that fails.
    return hasBackupDB(root) || !machineSparsebundles(root, std::nullopt).isEmpty();
}

} // namespace qm::TimeMachineDetector
