/*
 * Sorts files into kinds by extension and keeps the texts that belong to each kind. classify
 * settles packages and folders first, then looks in a fixed extension table, and only for what is
 * left asks Qt's MIME database, whose types are reduced to a kind by an ordered series of tests.
 * The database answers are kept in a mutex-guarded memo shared by all callers. A separate word
 * table turns a search term into one or more kinds. The display rows are indexed by enumerator
 * number, so their order must follow the enum.
 */
#include "ItemKind.h"

#include "RawValueTable.h"
#include "TextUtil.h"

#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>
#include <QSet>

#include <mutex>

namespace qm {

namespace {

// The raw text is what toRaw hands out and fromRaw compares with, so changing it breaks the
// reading of values written earlier. The other two texts are presentation only.
struct ItemKindInfo {
    ItemKind kind;
    const char* raw;
    const char* displayName;
    const char* symbolName;
};

// One row per case, in declaration order.
constexpr ItemKindInfo kItemKinds[] = {
    {ItemKind::folder, "folder", "Folder", "folder"},
    {ItemKind::image, "image", "Image", "photo"},
    {ItemKind::video, "video", "Video", "film"},
    {ItemKind::audio, "audio", "Audio", "music.note"},
    {ItemKind::document, "document", "Document", "doc.richtext"},
    {ItemKind::pdf, "pdf", "PDF", "doc.text.image"},
    {ItemKind::spreadsheet, "spreadsheet", "Spreadsheet", "tablecells"},
    {ItemKind::presentation, "presentation", "Presentation", "rectangle.on.rectangle"},
    {ItemKind::archive, "archive", "Archive", "archivebox"},
    {ItemKind::diskImage, "diskImage", "Disk Image", "opticaldiscdrive"},
    {ItemKind::application, "application", "Application", "app"},
    {ItemKind::code, "code", "Source Code", "chevron.left.forwardslash.chevron.right"},
    {ItemKind::text, "text", "Text", "doc.plaintext"},
    {ItemKind::font, "font", "Font", "textformat"},
    {ItemKind::other, "other", "Other", "doc"},
};

// Uses the enumerator's number as the row number, without a range check. A new kind needs its row
// at the same position as in the enum, or later kinds get their neighbour's texts.
const ItemKindInfo& info(ItemKind kind)
{
    return kItemKinds[static_cast<int>(kind)];
}

// Our own extension table. It is consulted before the MIME database and
// always wins over it; images, videos and audio have no rows here on purpose.
const QHash<QString, ItemKind>& extensionTable()
{
    // Built once, on first use, and only read afterwards; C++ makes the initialisation of a
    // function-level static thread-safe. Keys must be lower case and without a dot, because
    // classify looks up the lower-cased extension. If an extension were listed twice, the later
    // row would replace the earlier one.
    static const QHash<QString, ItemKind> table = [] {
        QHash<QString, ItemKind> t;
        auto add = [&t](ItemKind kind, std::initializer_list<const char*> exts) {
            for (const char* e : exts)
                t.insert(QString::fromLatin1(e), kind);
        };
        add(ItemKind::diskImage, {"dmg", "iso", "sparsebundle", "sparseimage", "cdr", "img", "toast", "udif"});
        add(ItemKind::archive, {"zip", "tar", "gz", "tgz", "bz2", "xz", "7z", "rar", "cpio", "pkg", "jar", "z",
                                "zst", "tbz", "txz"});
        add(ItemKind::pdf, {"pdf"});
        add(ItemKind::spreadsheet, {"xls", "xlsx", "numbers", "csv", "tsv", "ods"});
        add(ItemKind::presentation, {"ppt", "pptx", "key", "odp"});
        add(ItemKind::font, {"ttf", "otf", "ttc", "woff", "woff2"});
        add(ItemKind::text, {"txt", "md", "markdown", "rtf", "log", "rtfd", "nfo"});
        add(ItemKind::document, {"doc", "docx", "pages", "odt", "epub", "mobi", "azw3", "wpd"});
        // These rows settle extensions that the MIME database also knows for something else: "ts"
        // is source code here, although it is a video stream type as well.
        add(ItemKind::code, {"swift", "m", "mm", "h", "c", "cpp", "cc", "hpp", "py", "js", "ts", "tsx", "jsx",
                             "java", "kt", "go", "rs", "rb", "php", "sh", "zsh", "html", "htm", "css", "scss",
                             "json", "xml", "yml", "yaml", "toml", "sql", "pl", "lua", "cs", "plist", "ipynb"});
        return t;
    }();
    return table;
}

// Builds a set from literals so that each membership test below is a hash lookup. MIME names are
// compared exactly, so entries have to be in the spelling the database uses, which is lower case.
QSet<QString> nameSet(std::initializer_list<const char*> names)
{
    QSet<QString> s;
    for (const char* n : names)
        s.insert(QString::fromLatin1(n));
    return s;
}

// The conformance tests, in the order they are asked, over the MIME
// database's types. A type "is" a kind through its own name, its aliases or
// (except for the zip container, see below) any type it inherits from.
struct MimeFamilies {
    // Video types whose names start with application/, which the prefix test for video/ would
    // miss.
    QSet<QString> videoExtra = nameSet({"application/vnd.rn-realmedia", "application/vnd.ms-asf",
                                        "application/mxf", "application/x-matroska"});
    QSet<QString> diskImage = nameSet({"application/x-apple-diskimage", "application/x-raw-disk-image",
                                       "application/x-cd-image", "application/x-compressed-iso",
                                       "application/x-qemu-disk", "application/x-qed-disk",
                                       "application/x-vdi-disk", "application/x-vhd-disk",
                                       "application/x-vhdx-disk", "application/x-vmdk-disk",
                                       "application/x-raw-disk-image-xz-compressed", "application/x-ms-wim",
                                       "application/vnd.efi.img", "application/vnd.efi.iso",
                                       "application/x-discjuggler-cd-image"});
    // Formats built on zip that do count as archives, such as application/x-java-archive, must be
    // listed by name here, since inheriting application/zip is deliberately not enough.
    QSet<QString> archive = nameSet({"application/zip", "application/gzip", "application/x-tar",
                                     "application/x-ustar", "application/x-bzip", "application/x-bzip2",
                                     "application/x-xz", "application/x-lzma", "application/x-lzip",
                                     "application/x-lz4", "application/x-lzop", "application/x-lrzip",
                                     "application/x-compress", "application/zstd", "application/x-7z-compressed",
                                     "application/vnd.rar", "application/x-cpio", "application/x-bcpio",
                                     "application/x-sv4cpio", "application/x-sv4crc", "application/x-archive",
                                     "application/x-arj", "application/x-lha", "application/x-lhz",
                                     "application/x-ace", "application/x-alz", "application/x-stuffit",
                                     "application/x-stuffitx", "application/x-xar", "application/x-zoo",
                                     "application/x-dar", "application/x-arc", "application/x-shar",
                                     "application/vnd.ms-cab-compressed", "application/x-java-archive",
                                     "application/x-rpm", "application/vnd.debian.binary-package",
                                     "application/vnd.comicbook+zip"});
    // Script and program source types that do not inherit the C source type.
    QSet<QString> code = nameSet({"text/x-csrc", "application/ecmascript", "application/javascript",
                                  "application/x-shellscript", "application/x-perl", "application/x-ruby",
                                  "application/x-php", "application/x-awk", "application/x-asp",
                                  "application/x-m4", "application/x-gdscript", "application/sql",
                                  "text/x-python", "text/x-lua", "text/x-go", "text/rust", "text/x-kotlin",
                                  "text/x-scala", "text/x-swift", "text/x-dart", "text/x-haskell",
                                  "text/x-literate-haskell", "text/x-pascal", "text/x-fortran",
                                  "text/x-adasrc", "text/x-cobol", "text/x-common-lisp", "text/x-emacs-lisp",
                                  "text/x-scheme", "text/x-erlang", "text/x-elixir", "text/x-crystal",
                                  "text/x-ocaml", "text/x-eiffel", "text/x-genie", "text/tcl", "text/vbscript",
                                  "text/x-matlab", "text/x-verilog", "text/x-vhdl", "text/x-makefile",
                                  "text/x-cmake", "text/x-meson", "text/x-qml", "text/css", "text/x-scss",
                                  "text/x-sass", "text/vnd.coffeescript", "application/vnd.coffeescript",
                                  "text/x-r", "text/x-julia", "text/x-nim", "text/x-zig"});
    // Only names that the substring tests for "spreadsheet" and "ms-excel" may not catch need an
    // entry; the OpenDocument and Office Open XML types already contain the word.
    QSet<QString> spreadsheet = nameSet({"application/vnd.ms-excel", "application/vnd.apple.numbers",
                                         "application/x-gnumeric", "application/vnd.lotus-1-2-3",
                                         "application/x-kspread", "application/x-applix-spreadsheet",
                                         "application/x-quattropro", "application/x-oleo",
                                         "application/x-planperfect", "application/x-siag", "application/x-sc",
                                         "application/vnd.stardivision.calc", "application/vnd.sun.xml.calc",
                                         "application/vnd.sun.xml.calc.template", "text/spreadsheet",
                                         "application/x-pyspread-spreadsheet"});
    QSet<QString> presentation = nameSet({"application/vnd.ms-powerpoint", "application/vnd.apple.keynote",
                                          "application/x-kpresenter", "application/x-magicpoint",
                                          "application/vnd.stardivision.impress",
                                          "application/vnd.sun.xml.impress",
                                          "application/vnd.sun.xml.impress.template"});
    QSet<QString> font = nameSet({"application/vnd.ms-fontobject", "application/font-woff"});
    // Word-processing and page-layout documents: text with layout, images
    // and structure, as opposed to plain text.
    QSet<QString> document = nameSet({"application/msword", "application/vnd.ms-word",
                                      "application/vnd.apple.pages", "application/vnd.wordperfect",
                                      "application/vnd.ms-works", "application/x-mswrite",
                                      "application/x-abiword", "application/x-kword",
                                      "application/x-applix-word", "application/vnd.lotus-wordpro",
                                      "application/x-hwp", "application/x-t602", "application/x-pocket-word",
                                      "application/vnd.stardivision.writer", "application/vnd.sun.xml.writer",
                                      "application/vnd.sun.xml.writer.global",
                                      "application/vnd.sun.xml.writer.template", "application/epub+zip",
                                      "application/x-mobipocket-ebook", "application/vnd.amazon.mobi8-ebook",
                                      "application/x-fictionbook+xml", "application/vnd.ms-xpsdocument",
                                      "application/oxps", "application/x-docbook+xml", "application/x-lyx",
                                      "application/vnd.ms-publisher", "application/x-pagemaker",
                                      "application/vnd.framemaker", "application/x-appleworks-document"});
};

// The names are a type's own name, aliases and ancestors, so one hit anywhere in that list
// decides.
bool startsWithAny(const QStringList& names, const char* prefix)
{
    for (const QString& n : names)
        if (n.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

bool containsAny(const QStringList& names, const char* part)
{
    for (const QString& n : names)
        if (n.contains(QLatin1String(part)))
            return true;
    return false;
}

bool inSet(const QStringList& names, const QSet<QString>& set)
{
    for (const QString& n : names)
        if (set.contains(n))
            return true;
    return false;
}

// Collects the names a type goes by and returns the first kind whose test passes. The order of the
// tests is part of the result: many types pass several of them, because inheritance adds broad
// names such as text/plain to narrow ones.
ItemKind kindOfMimeType(const QMimeType& type)
{
    static const MimeFamilies families;
    // Kept apart from the ancestors because two tests below must tell what a type is from what it
    // merely inherits.
    const QStringList own = QStringList{type.name()} + type.aliases();
    const QStringList ancestors = type.allAncestors();
    const QStringList all = own + ancestors;
    // Office, e-book and similar formats are zip containers; inheriting the
    // zip type alone does not make a file an archive.
    QStringList archiveLine = own;
    // Other archive ancestors stay in the list, so a compressed tar that inherits application/gzip
    // is still an archive. A plain zip file passes through its own name, while a word-processing
    // file that only inherits application/zip goes on to the later tests.
    for (const QString& a : ancestors)
        if (a != QLatin1String("application/zip"))
            archiveLine.append(a);

    // Media come before the container tests, so a picture format that inherits a zip or gzip type
    // stays an image.
    if (startsWithAny(all, "image/"))
        return ItemKind::image;
    if (startsWithAny(all, "video/") || inSet(all, families.videoExtra))
        return ItemKind::video;
    if (startsWithAny(all, "audio/"))
        return ItemKind::audio;
    // Asked before archives, so a compressed disk image that also inherits a compression type is a
    // disk image.
    if (inSet(all, families.diskImage))
        return ItemKind::diskImage;
    if (inSet(archiveLine, families.archive))
        return ItemKind::archive;
    // Has to precede the text test, since source types usually inherit text/plain and would end up
    // as plain text. The "src" substring catches names such as text/x-c++src; it is tried on the
    // type's own names only, while the set is also matched against ancestors.
    if (inSet(all, families.code) || containsAny(own, "src"))
        return ItemKind::code;
    if (all.contains(QLatin1String("application/pdf")))
        return ItemKind::pdf;
    // Comes before the text test as well: text/spreadsheet passes both and is meant to be a
    // spreadsheet.
    if (containsAny(all, "spreadsheet") || containsAny(all, "ms-excel") || inSet(all, families.spreadsheet))
        return ItemKind::spreadsheet;
    if (containsAny(all, "presentation") || containsAny(all, "ms-powerpoint") || inSet(all, families.presentation))
        return ItemKind::presentation;
    if (startsWithAny(all, "font/") || startsWithAny(all, "application/x-font-") || inSet(all, families.font))
        return ItemKind::font;
    // Through inheritance this takes any type descended from text/plain that no earlier test
    // claimed, so only types without a text/ name reach the document test.
    if (startsWithAny(all, "text/"))
        return ItemKind::text;
    // The two substrings cover whole families, templates included, so those types need no entries
    // in the document set.
    if (containsAny(all, "wordprocessingml") || containsAny(all, "opendocument.text")
        || inSet(all, families.document))
        return ItemKind::document;
    return ItemKind::other;
}

// The MIME database is asked once per extension; a scan meets the same few
// hundred extensions over and over. Bounded, because archive members and
// odd names bring arbitrary "extensions".
ItemKind kindOfExtensionViaMime(const QString& ext)
{
    static std::mutex mutex;
    // Keyed by the lower-cased extension that classify passes in. An answer of other is stored
    // too, so unknown extensions are not looked up again.
    static QHash<QString, ItemKind> memo; // guarded by mutex
    {
        // The inner scope releases the lock before the slow database lookup. Two threads may
        // therefore work out the same new extension at once, and the later insert replaces the
        // earlier entry. The value is copied out while the lock is still held, since an insert may
        // invalidate the iterator.
        std::lock_guard lock(mutex);
        const auto it = memo.constFind(ext);
        if (it != memo.constEnd())
            return *it;
    }
    ItemKind kind = ItemKind::other;
    // A slash would turn the made-up file name into a path, and the database would judge only its
    // last part. Such text stays other.
    if (!ext.contains(QLatin1Char('/'))) {
        QMimeDatabase db;
        // The database matches whole file names, so the extension is put behind a placeholder
        // stem. An unknown extension gives an empty list and leaves the kind at other.
        const QList<QMimeType> types = db.mimeTypesForFileName(QStringLiteral("x.") + ext);
        if (!types.isEmpty())
            kind = kindOfMimeType(types.first());
        // Several types may claim one extension, and the database's order
        // among them is arbitrary: ".pm" is a Perl module and a page-layout
        // document, and came back as the document. Source code wins over the
        // kinds the conformance order tests after it; the binary containers
        // it tests before (a ".vhd" disk image over VHDL) keep theirs.
        const bool settled = kind == ItemKind::image || kind == ItemKind::video || kind == ItemKind::audio
            || kind == ItemKind::diskImage || kind == ItemKind::archive || kind == ItemKind::code;
        // For ".pm" with the page-layout type first, kind is document, the loop meets the Perl
        // type and the answer becomes code. A first answer of other or text can be replaced in the
        // same way.
        if (!settled) {
            // Starts at 1 because the first type was classified above; with fewer than two types
            // the loop does nothing.
            for (qsizetype i = 1; i < types.size(); ++i) {
                if (kindOfMimeType(types[i]) == ItemKind::code) {
                    kind = ItemKind::code;
                    break;
                }
            }
        }
    }
    std::lock_guard lock(mutex);
    // Nothing is evicted. Once 4096 extensions are stored, new ones are still answered but looked
    // up afresh each time.
    if (memo.size() < 4096)
        memo.insert(ext, kind);
    return kind;
}

} // namespace

namespace ItemKinds {

QList<ItemKind> allCases()
{
    return RawValueTable::allCases(kItemKinds, &ItemKindInfo::kind);
}

QString toRaw(ItemKind kind)
{
    return QString::fromLatin1(info(kind).raw);
}

// Reads the same raw column that toRaw writes from, so the two cannot drift apart. The result is
// optional because stored text may name no kind.
std::optional<ItemKind> fromRaw(const QString& raw)
{
    return RawValueTable::fromRaw(kItemKinds, &ItemKindInfo::kind, &ItemKindInfo::raw, raw);
}

QString displayName(ItemKind kind)
{
    return QString::fromLatin1(info(kind).displayName);
}

QString symbolName(ItemKind kind)
{
    return QString::fromLatin1(info(kind).symbolName);
}

// The checks run from the strongest evidence to the weakest: package or app, folder, own table,
// MIME database. A folder called "photos.zip" is therefore a folder and not an archive, and the
// file's content is never looked at.
ItemKind classify(const QString& ext, bool isDirectory, bool isPackage)
{
    const QString e = TextUtil::lowerCased(ext);
    const bool isApp = e == QLatin1String("app");
    // The "app" extension is enough by itself, whatever the two flags say. Any other package is
    // other and does not reach the table, even if its extension has a row there.
    if (isPackage || isApp)
        return isApp ? ItemKind::application : ItemKind::other;
    if (isDirectory)
        return ItemKind::folder;
    const auto& table = extensionTable();
    const auto it = table.constFind(e);
    if (it != table.constEnd())
        return *it;
    // Files without an extension stop here, which also keeps the empty key out of the memo.
    if (e.isEmpty())
        return ItemKind::other;
    return kindOfExtensionViaMime(e);
}

// Matches the whole word, ignoring case, against fixed synonyms: "Photos" gives image, "pdf" gives
// pdf alone, and "docs" gives five kinds, from document to text. No prefix or partial match is
// tried.
QList<ItemKind> fromSearchTerm(const QString& word)
{
    struct Row {
        QStringList words;
        QList<ItemKind> kinds;
    };
    // Words must be lower case, as the term is lower-cased before the comparison. Each word
    // belongs to one row only; if one were repeated, the first row would win. Every kind's raw
    // value appears in lower case, so "diskImage" is found as "diskimage".
    static const Row rows[] = {
        {{"image", "images", "photo", "photos", "picture", "pictures"}, {ItemKind::image}},
        {{"video", "videos", "movie", "movies", "film"}, {ItemKind::video}},
        {{"audio", "music", "sound", "song", "songs"}, {ItemKind::audio}},
        {{"document", "documents", "doc", "docs"},
         {ItemKind::document, ItemKind::pdf, ItemKind::spreadsheet, ItemKind::presentation, ItemKind::text}},
        {{"pdf"}, {ItemKind::pdf}},
        {{"spreadsheet", "sheet"}, {ItemKind::spreadsheet}},
        {{"presentation", "slides"}, {ItemKind::presentation}},
        {{"archive", "archives", "zip"}, {ItemKind::archive}},
        {{"diskimage", "disk-image", "dmg", "iso"}, {ItemKind::diskImage}},
        {{"app", "application", "applications"}, {ItemKind::application}},
        {{"code", "source"}, {ItemKind::code}},
        {{"text"}, {ItemKind::text}},
        {{"font", "fonts"}, {ItemKind::font}},
        {{"folder", "folders", "dir", "directory"}, {ItemKind::folder}},
        {{"other"}, {ItemKind::other}},
    };
    const QString w = TextUtil::lowerCased(word);
    for (const Row& row : rows)
        if (row.words.contains(w))
            return row.kinds;
    // An empty list means that the word names no kind, which differs from the word "other", whose
    // list holds one kind.
    return {};
}

} // namespace ItemKinds

} // namespace qm
