/*
 * Keeps the scan options consistent with their capture profile and converts them to and from JSON.
 * A profile is a fixed set of switch values: applying one copies its values into the options, and
 * matching compares the options' own values with each fixed set. Loading starts from default
 * values, lets a strict reader overwrite the ones present, and gives no value at all if one of
 * them is malformed. Sets stored without a profile get theirs by matching after their switches are
 * read.
 */
#include "ScanOptions.h"

#include "ExclusionMatcher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>


namespace qm {

namespace {

// The twelve switches a capture profile fixes.
struct ProfileSwitches {
    // The field order matters: both switchesOf functions fill this struct by position, and two
    // swapped bools would still compile while giving a profile the wrong switches.
    HashMode hashMode;
    bool extractMetadata;
    bool generateThumbnails;
    bool listArchives;
    bool indexContent;
    bool classifyImages;
    int64_t snippetChars;
    bool ocrScreenshots;
    bool ocrAllImages;
    bool perceptualHashes;
    bool videoKeyframes;
    bool placeNames;
    bool operator==(const ProfileSwitches&) const = default;
};

// Custom gives no value because it fixes nothing; apply then leaves the switches alone.
std::optional<ProfileSwitches> switchesOf(ScanProfile p)
{
    switch (p) {
    case ScanProfile::quick:
        return ProfileSwitches{HashMode::none, false, false, false, false, false, 0, false, false, false, false, false};
    case ScanProfile::standard:
        return ProfileSwitches{HashMode::partial, true, true, true, false, true, 4000, true, false, false, false, true};
    case ScanProfile::deep:
        // The fingerprint stays partial: a full hash of every file would make
        // a first deep scan read whole drives.
        return ProfileSwitches{HashMode::partial, true, true, true, true, true, 4000, true, true, true, true, true};
    case ScanProfile::custom:
        return std::nullopt;
    }
    return std::nullopt;
}

// Copies the options' own values into the same shape so that they compare as a whole. Options left
// out here, such as transcribeAudio or lowPriority, can change without turning a profile into
// custom.
ProfileSwitches switchesOf(const ScanOptions& o)
{
    return ProfileSwitches{o.hashMode,       o.extractMetadata, o.generateThumbnails, o.listArchives,
                           o.indexContent,   o.classifyImages,  o.snippetChars,       o.ocrScreenshots,
                           o.ocrAllImages,   o.perceptualHashes, o.videoKeyframes,    o.placeNames};
}

QJsonArray toArray(const QStringList& list)
{
    QJsonArray a;
    for (const QString& s : list)
        a.append(s);
    return a;
}

// Strict readers: a missing or null key leaves the target as it is and
// succeeds; a value of another JSON type fails.
class Reader {
public:
    // Keeps only a reference, so the object must outlive the reader.
    explicit Reader(const QJsonObject& o) : o_(o) {}
    bool ok() const { return ok_; }

    // A null counts as missing, as in the read functions, so a null "profile" sends the set down
    // the path for sets without one.
    bool has(const char* key) const
    {
        const QJsonValue v = o_.value(QLatin1String(key));
        return !v.isUndefined() && !v.isNull();
    }

    void read(const char* key, bool& out)
    {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return;
        if (!v.isBool())
            ok_ = false;
        else
            out = v.toBool();
    }

    void read(const char* key, int64_t& out)
    {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return;
        // A whole number only: two different fall-backs agree exactly when
        // the value is an integer that fits 64 bits.
        const qint64 a = v.toInteger(0);
        // For example, 7 gives 7 and 7 and is accepted, while 2.5 gives 0 and 1 and fails.
        const qint64 b = v.toInteger(1);
        if (!v.isDouble() || a != b)
            ok_ = false;
        else
            out = a;
    }

    void read(const char* key, QStringList& out)
    {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return;
        if (!v.isArray()) {
            ok_ = false;
            return;
        }
        // Collected aside first, so a non-string element halfway through leaves the target list
        // unchanged.
        QStringList list;
        for (const QJsonValue& e : v.toArray()) {
            if (!e.isString()) {
                ok_ = false;
                return;
            }
            list.append(e.toString());
        }
        out = list;
    }

    void read(const char* key, HashMode& out)
    {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return;
        // A string that names no hash mode fails just like a value of the wrong type; it does not
        // fall back to the default.
        const auto m = v.isString() ? HashModes::fromRaw(v.toString()) : std::nullopt;
        if (!m)
            ok_ = false;
        else
            out = *m;
    }

    void read(const char* key, ScanProfile& out)
    {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return;
        const auto p = v.isString() ? ScanProfiles::fromRaw(v.toString()) : std::nullopt;
        if (!p)
            ok_ = false;
        else
            out = *p;
    }

private:
    const QJsonObject& o_;
    // Once false it stays false, so a caller can read every key and check a single time at the
    // end.
    bool ok_ = true;
};

} // namespace

QStringList ScanOptions::defaultExcludePatterns()
{
    return {".Spotlight-V100",
            ".fseventsd",
            ".Trashes",
            ".DocumentRevisions-V100",
            ".TemporaryItems",
            ".MobileBackups",
            ".DS_Store",
            ".apdisk",
            ".PKInstallSandboxManager",
            ".vol",
            "lost+found",
            ".Trash-*"};
}

QStringList ScanOptions::defaultContentExtensions()
{
    return {"txt", "text", "md",   "markdown", "rtf",  "html", "htm",  "xml",  "json", "csv",  "tsv",
            "log", "tex",  "yaml", "yml",      "toml", "ini",  "cfg",  "conf", "swift", "m",   "mm",
            "h",   "c",    "cpp",  "cc",       "hpp",  "py",   "js",   "ts",   "jsx",  "tsx",  "java",
            "kt",  "go",   "rs",   "rb",       "php",  "sh",   "zsh",  "sql",  "css",  "scss", "srt",
            "vtt", "org",  "rst",  "docx",     "xlsx", "pptx", "odt",  "ods",  "odp",  "pdf"};
}

// The keys must be spelled as in fromJsonObject. A key that differs there counts as missing, so
// the setting would silently return to its default on loading.
QJsonObject ScanOptions::toJsonObject() const
{
    QJsonObject o;
    o.insert("includeHidden", includeHidden);
    o.insert("skipPackageInternals", skipPackageInternals);
    o.insert("excludePatterns", toArray(excludePatterns));
    o.insert("excludeNodeModules", excludeNodeModules);
    o.insert("profile", ScanProfiles::toRaw(profile));
    o.insert("hashMode", HashModes::toRaw(hashMode));
    o.insert("extractMetadata", extractMetadata);
    o.insert("generateThumbnails", generateThumbnails);
    o.insert("listArchives", listArchives);
    // int64_t may be long where qint64 is long long; without the cast the choice of QJsonValue
    // constructor would then be ambiguous.
    o.insert("archiveEntryLimit", qint64(archiveEntryLimit));
    o.insert("lowPriority", lowPriority);
    o.insert("indexContent", indexContent);
    o.insert("contentMaxFileBytes", qint64(contentMaxFileBytes));
    o.insert("contentMaxChars", qint64(contentMaxChars));
    o.insert("contentExtensions", toArray(contentExtensions));
    o.insert("classifyImages", classifyImages);
    o.insert("snippetChars", qint64(snippetChars));
    o.insert("ocrScreenshots", ocrScreenshots);
    o.insert("ocrAllImages", ocrAllImages);
    o.insert("perceptualHashes", perceptualHashes);
    o.insert("videoKeyframes", videoKeyframes);
    o.insert("placeNames", placeNames);
    o.insert("transcribeAudio", transcribeAudio);
    return o;
}

QByteArray ScanOptions::toJson() const
{
    return QJsonDocument(toJsonObject()).toJson(QJsonDocument::Compact);
}

// Malformed JSON and a top-level array give no value, but an empty object is accepted and yields
// the defaults for missing keys.
std::optional<ScanOptions> ScanOptions::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromJsonObject(doc.object());
}

std::optional<ScanOptions> ScanOptions::fromJsonObject(const QJsonObject& object)
{
    ScanOptions o;
    // Missing keys take these values, which differ from the built-in
    // defaults for the hash mode and image labels: a set written before those
    // switches existed had neither.
    o.hashMode = HashMode::none;
    o.classifyImages = false;

    Reader r(object);
    r.read("includeHidden", o.includeHidden);
    r.read("skipPackageInternals", o.skipPackageInternals);
    r.read("excludePatterns", o.excludePatterns);
    r.read("excludeNodeModules", o.excludeNodeModules);
    r.read("hashMode", o.hashMode);
    r.read("extractMetadata", o.extractMetadata);
    r.read("generateThumbnails", o.generateThumbnails);
    r.read("listArchives", o.listArchives);
    r.read("archiveEntryLimit", o.archiveEntryLimit);
    r.read("lowPriority", o.lowPriority);
    r.read("indexContent", o.indexContent);
    r.read("contentMaxFileBytes", o.contentMaxFileBytes);
    r.read("contentMaxChars", o.contentMaxChars);
    r.read("contentExtensions", o.contentExtensions);
    r.read("classifyImages", o.classifyImages);
    r.read("transcribeAudio", o.transcribeAudio);

    // A stored profile is taken as written and not checked against the switches: "quick" beside a
    // partial hash mode loads with both.
    if (r.has("profile")) {
        r.read("profile", o.profile);
        r.read("snippetChars", o.snippetChars);
        r.read("ocrScreenshots", o.ocrScreenshots);
        r.read("ocrAllImages", o.ocrAllImages);
        r.read("perceptualHashes", o.perceptualHashes);
        r.read("videoKeyframes", o.videoKeyframes);
        r.read("placeNames", o.placeNames);
    } else {
        // A set from before profiles: its values under the six later keys
        // (if any) are not trusted and keep the built-in defaults.
        o.profile = o.matchingProfile();
    }
    // One malformed value discards the whole set, so a caller never gets options that are only
    // partly read.
    if (!r.ok())
        return std::nullopt;
    return o;
}

QString ScanOptions::summary() const
{
    // Indexed by the number of the enum value, so the titles must stay in the order of
    // ScanProfile, and a new profile needs a title here.
    static const char* titles[] = {"Quick", "Standard", "Deep", "Custom"};
    QStringList parts;
    parts << QString::fromLatin1(titles[int(profile)]) + QStringLiteral(" profile");
    parts << (includeHidden ? QStringLiteral("hidden files included") : QStringLiteral("hidden files skipped"));
    parts << (skipPackageInternals ? QStringLiteral("packages as single items") : QStringLiteral("packages expanded"));
    if (hashMode != HashMode::none)
        parts << QStringLiteral("hash: ") + HashModes::toRaw(hashMode);
    if (extractMetadata)
        parts << QStringLiteral("metadata");
    if (generateThumbnails)
        parts << QStringLiteral("thumbnails");
    if (listArchives)
        parts << QStringLiteral("archive listing");
    if (indexContent)
        parts << QStringLiteral("file contents");
    if (classifyImages)
        parts << QStringLiteral("image labels");
    // With the quick profile applied, hidden files off and packages kept whole, this gives "Quick
    // profile, hidden files skipped, packages as single items".
    return parts.join(QStringLiteral(", "));
}

// Builds a matcher from the current patterns on each call, so a changed pattern list takes effect
// at once, at the price of that setup for every name tested.
bool ScanOptions::isExcluded(const QString& name, const QString& relativePath) const
{
    return ExclusionMatcher(excludePatterns, excludeNodeModules).matches(name, relativePath);
}

void ScanOptions::apply(ScanProfile p)
{
    profile = p;
    // Custom changes only the profile field: the switches keep their present values as the
    // starting point for individual changes.
    const auto s = switchesOf(p);
    if (!s)
        return;
    hashMode = s->hashMode;
    extractMetadata = s->extractMetadata;
    generateThumbnails = s->generateThumbnails;
    listArchives = s->listArchives;
    indexContent = s->indexContent;
    classifyImages = s->classifyImages;
    snippetChars = s->snippetChars;
    ocrScreenshots = s->ocrScreenshots;
    ocrAllImages = s->ocrAllImages;
    perceptualHashes = s->perceptualHashes;
    videoKeyframes = s->videoKeyframes;
    placeNames = s->placeNames;
}

// Only reports the match; the caller has to store it. All twelve values must agree: after applying
// deep, turning off videoKeyframes alone matches neither deep nor standard, which also differs in
// indexContent, ocrAllImages and perceptualHashes, so the answer is custom.
ScanProfile ScanOptions::matchingProfile() const
{
    const ProfileSwitches own = switchesOf(*this);
    for (ScanProfile p : {ScanProfile::quick, ScanProfile::standard, ScanProfile::deep})
        if (switchesOf(p) == own)
            return p;
    return ScanProfile::custom;
}

} // namespace qm
