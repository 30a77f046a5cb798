#include "CatalogLocation.h"

#include "CatalogStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace qm::CatalogLocation {

namespace {

const char* const kDatabaseFiles[] = {"catalog.sqlite", "catalog.sqlite-wal", "catalog.sqlite-shm",
                                      "catalog.sqlite-journal"};

fs::path toPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Dots, double dots, repeated and trailing slashes and symbolic links of the
// existing part resolved, so two spellings of one folder compare equal.
fs::path standardised(const QString& path)
{
    return fs::weakly_canonical(toPath(absoluteClean(path))).lexically_normal();
}

bool isInside(const fs::path& candidate, const fs::path& folder)
{
    auto [f, c] = std::mismatch(folder.begin(), folder.end(), candidate.begin(), candidate.end());
    return f == folder.end() && c != candidate.end();
}

bool isDatabaseFile(const std::string& name)
{
    return std::any_of(std::begin(kDatabaseFiles), std::end(kDatabaseFiles),
                       [&](const char* n) { return name == n; });
}

void removeIfPresent(const fs::path& p)
{
    std::error_code ec;
    if (fs::symlink_status(p, ec).type() == fs::file_type::not_found)
        return;
    fs::remove_all(p); // raises
}

} // namespace

QString defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quillmarsh");
}

QString directory(const Defaults& defaults)
{
    const QString chosen = defaults.string(key, QString());
    if (!chosen.isEmpty())
        return chosen;
    return defaultDirectory();
}

void move(const QString& newFolder, CatalogStore& store, Defaults& defaults)
{
    // The running store's folder, not what the default names: after an
    // earlier move in this run the default already points elsewhere, while
    // the live catalog is still here.
    const fs::path current = standardised(store.directory());
    const fs::path target = standardised(newFolder);
    if (target == current)
        return;
    if (isInside(target, current))
        throw fs::filesystem_error("The new catalog folder is inside the current catalog folder", target, current,
                                   std::make_error_code(std::errc::invalid_argument));
    fs::create_directories(target); // raises

    // The database first, so thumbnails and vector files copied afterwards
    // cover at least every row of the copy. It goes to a temporary name and
    // replaces the old copy only when complete; a log left by an older copy
    // would otherwise be replayed into the new file.
    const fs::path partial = target / "catalog.sqlite.moving";
    try {
        store.vacuumInto(QFile::decodeName(partial.c_str()));
    } catch (...) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw;
    }
    for (const char* name : kDatabaseFiles)
        removeIfPresent(target / name);
    fs::rename(partial, target / "catalog.sqlite"); // raises

    std::vector<std::string> names;
    std::error_code listError;
    for (fs::directory_iterator it(current, listError), end; !listError && it != end; it.increment(listError))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        if (name == "Backups" || name == partial.filename() || isDatabaseFile(name))
            continue;
        const fs::path to = target / name;
        // A new folder above the current one could hold the live folder
        // itself under that name; replacing it would delete the catalog.
        if (to == current || isInside(current, to))
            throw fs::filesystem_error("The catalog folder cannot be replaced by its own copy", current / name, to,
                                       std::make_error_code(std::errc::invalid_argument));
        removeIfPresent(to);
        fs::copy(current / name, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks); // raises
    }

    defaults.set(key, absoluteClean(newFolder));
}

} // namespace qm::CatalogLocation
