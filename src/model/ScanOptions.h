#pragma once
// Every traversal and capture switch of one scan. A plain value, copied into
// each scan job and read by the walk and content capture.
//
// The JSON form carries all 23 keys. Decoding is strict about types and raw
// values (anything malformed fails as a whole, so a damaged stored set falls
// back to the built-in defaults rather than to a half-read mixture), and it
// reads older sets that predate capture profiles: those keep the built-in
// values for the six later switches and get the profile their switches match.
#include "HashMode.h"
#include "ScanProfile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QJsonObject;

namespace qm {

class Defaults;

struct ScanOptions {
    bool includeHidden = false;
    bool skipPackageInternals = true;
    QStringList excludePatterns = defaultExcludePatterns();
    bool excludeNodeModules = false;
    ScanProfile profile = ScanProfile::standard;
    HashMode hashMode = HashMode::partial;
    bool extractMetadata = true;
    bool generateThumbnails = true;
    bool listArchives = true;
    int64_t archiveEntryLimit = 20000;
    bool lowPriority = false;
    bool indexContent = false;
    int64_t contentMaxFileBytes = 10000000;
    int64_t contentMaxChars = 100000;
    QStringList contentExtensions = defaultContentExtensions();
    bool classifyImages = true;
    int64_t snippetChars = 4000;
    bool ocrScreenshots = true;
    bool ocrAllImages = false;
    bool perceptualHashes = false;
    bool videoKeyframes = false;
    bool placeNames = true;
    bool transcribeAudio = false;

    // The user-defaults key of the global set.
    static constexpr const char* defaultsKey = "scanOptionsDefaults";

    // The system entries no catalog wants, in order: the macOS housekeeping
    // folders and files, then this platform's own ("lost+found", the
    // per-user trash folders of removable media).
    static QStringList defaultExcludePatterns();
    // The 54 extensions whose document text may be captured, lower-case.
    static QStringList defaultContentExtensions();

    // All 23 keys, compact UTF-8 JSON.
    QByteArray toJson() const;
    QJsonObject toJsonObject() const;
    // Nothing when the text is not a JSON object, a value has the wrong type,
    // or a profile or hash-mode text names no case.
    static std::optional<ScanOptions> fromJson(const QByteArray& json);
    static std::optional<ScanOptions> fromJsonObject(const QJsonObject& object);

    // One line for the scan record: profile, hidden files, packages, hash and
    // the capture switches that are on, joined with ", ".
    QString summary() const;

    // Whether an item must be left out of the catalog. `name` is the last path
    // component, `relativePath` the path below the volume root without a
    // leading "/". Patterns with a "/" match the path, others the name; shell
    // wildcards, letter case ignored.
    bool isExcluded(const QString& name, const QString& relativePath) const;

    // Sets `profile` and, for quick, standard and deep, the twelve capture
    // switches the profile fixes; custom changes only `profile`.
    void apply(ScanProfile p);
    // The first of quick, standard and deep whose twelve switches all equal
    // these options' own; custom when none does.
    ScanProfile matchingProfile() const;

    // The global set: stored as JSON text under defaultsKey, in the shared
    // preferences or the given ones. Loading falls back to the built-in
    // defaults for a missing or undecodable set (leaving it stored as it is),
    // and upgrades a set from before profiles in place.
    static void saveDefaults(const ScanOptions& options);
    static void saveDefaults(const ScanOptions& options, Defaults& defaults);
    static ScanOptions loadDefaults();
    static ScanOptions loadDefaults(Defaults& defaults);

    bool operator==(const ScanOptions&) const = default;
};

} // namespace qm
