/*
 * Checks how archive listings become ArchiveEntry values, in two layers. The parser tests feed
 * captured or made-up tool output straight to the parser of each format, so they need no tools and
 * can pin dates, odd names and damaged lines exactly. The last test builds a small tree, packs it
 * with the real tools and reads the archives back through list, which covers choosing the format,
 * running the tool and the entry limit. The helpers local and entry build the expected values, and
 * run starts a packing tool inside a given folder.
 */
#include "ArchiveLister.h"
#include "ProcessRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace qm;
using namespace qm::ArchiveLister;

namespace {

// The listings carry no time zone, so expected times are local ones. Parts left out are zero,
// which suits tar lines that give a year but no clock time.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

ArchiveEntry entry(const char* path, bool isDir, int64_t size, std::optional<QDateTime> modified)
{
    return ArchiveEntry {QString::fromUtf8(path), isDir, size, modified};
}

// Listings printed by Debian 12's unzip 6.0, bsdtar 3.6.2 and p7zip 16.02
// (TZ=UTC) for one folder tree: a symbolic link, a hard link, a regular file
// whose name contains " -> ", "._" files and a __MACOSX folder.
const char* unzipListing = R"(Archive:  f.zip
  Length      Date    Time    Name
---------  ---------- -----   ----
        0  2026-12-21 20:27   docs/
        6  2023-07-15 10:20   docs/readme.txt
        2  2026-12-21 20:27   docs/._bar
        0  2019-03-03 12:00   docs/old.txt
     1234  2023-07-15 10:20   docs/with space.txt
       15  2026-12-21 20:27   link
        2  2026-12-21 20:27   arrow -> name.txt
        0  2026-12-21 20:27   __MACOSX/
        2  2026-12-21 20:27   __MACOSX/._x
---------                     -------
     1261                     9 files
)";

// Recent members show a clock time without a year, and older ones a year without a clock time, so
// the parser needs a reference date. The first letter tells the kind: d for a folder, l for a
// symbolic link, h for a hard link.
const char* tarListing = R"(drwxr-xr-x  0 root   root        0 Dec 21 20:27 ./
-rw-r--r--  0 root   root        2 Dec 21 20:27 ./arrow -> name.txt
lrwxrwxrwx  0 root   root        0 Dec 21 20:27 ./link -> docs/readme.txt
drwxr-xr-x  0 root   root        0 Dec 21 20:27 ./__MACOSX/
-rw-r--r--  0 root   root        6 Jul 15  2023 ./hard
-rw-r--r--  0 root   root        2 Dec 21 20:27 ./._foo
drwxr-xr-x  0 root   root        0 Dec 21 20:27 ./docs/
hrw-r--r--  0 root   root        0 Jul 15  2023 ./docs/readme.txt link to ./hard
-rw-r--r--  0 root   root        2 Dec 21 20:27 ./docs/._bar
-rw-r--r--  0 root   root        0 Mar  3  2019 ./docs/old.txt
-rw-r--r--  0 root   root     1234 Jul 15  2023 ./docs/with space.txt
-rw-r--r--  0 root   root        2 Dec 21 20:27 ./__MACOSX/._x
)";

// Records are "key = value" lines parted by blank lines. Times carry seven fraction digits, of
// which the expected entries keep none: 20:27:41.7395093 becomes 20:27:41.
const char* sevenZipListing = R"(Path = docs
Size = 0
Packed Size = 0
Modified = 2026-12-21 20:27:41.7395093
Attributes = D drwxr-xr-x
CRC = 
Encrypted = -
Method = 
Block = 

Path = docs/old.txt
Size = 0
Packed Size = 0
Modified = 2019-03-03 12:00:00.0000000
Attributes = A -rw-r--r--
CRC = 
Encrypted = -
Method = 
Block = 

Path = docs/readme.txt
Size = 6
Packed Size = 
Modified = 2023-07-15 10:20:30.1234567
Attributes = A -rw-r--r--
CRC = 363A3020
Encrypted = -
Method = LZMA2:12
Block = 0

Path = link
Size = 15
Packed Size = 
Modified = 2026-12-21 20:27:41.7395093
Attributes = A lrwxrwxrwx
CRC = F1826543
Encrypted = -
Method = LZMA2:12
Block = 0
)";

bool haveTool(const QString& path) { return ProcessRunner::isExecutableFile(path); }

// The current directory belongs to the whole process, so it is put back before the result is
// looked at. Running inside the tree lets the tools store relative names such as "docs" instead of
// full paths. A run that gives no result counts as a failure, like a nonzero status.
bool run(const QString& tool, const QStringList& args, const QString& cwd)
{
    const QString previous = QDir::currentPath();
    QDir::setCurrent(cwd);
    const auto out = ProcessRunner::runProcess(tool, args, std::nullopt, 60);
    QDir::setCurrent(previous);
    return out && out->status == 0;
}

} // namespace

TEST(ArchiveLister, FormatByFileName)
{
    // The answer for .rar and .7z depends on the machine: they count as archives only if a 7z tool
    // is found, so the table is built to match.
    const bool sevenZip = ArchiveLister::sevenZipTool().has_value();
    const struct {
        const char* name;
        std::optional<Format> format;
    } cases[] = {
        {"Photos.ZIP", Format::zip}, {"app.jar", Format::zip}, {"a.ipa", Format::zip},
        {"backup.tar.Z", Format::tar}, {"x.tgz", Format::tar}, {"x.tar.bz2", Format::tar}, {"x.tbz", Format::tar},
        {"x.tbz2", Format::tar}, {"x.TAR.XZ", Format::tar}, {"x.txz", Format::tar}, {"x.cpio", Format::tar},
        {"movie.RAR", sevenZip ? std::optional(Format::sevenZip) : std::nullopt},
        {"a.7z", sevenZip ? std::optional(Format::sevenZip) : std::nullopt},
        {"zip", std::nullopt}, {"a.gz", std::nullopt}, {"a.zipx", std::nullopt}, {"", std::nullopt},
    };
    // Case doesn't matter, but the suffix needs its dot: "Photos.ZIP" is a zip archive, while a
    // file named just "zip" is nothing. A plain "a.gz" is nothing either, unlike "x.tgz".
    for (const auto& c : cases)
        EXPECT_EQ(ArchiveLister::format(QString::fromUtf8(c.name)), c.format) << c.name;
}

TEST(ArchiveLister, UnzipListingOfDebianUnzip)
{
    // Seven of the nine members remain, as the __MACOSX folder and its content are dropped. A
    // trailing slash marks a folder and is cut off. This format shows no file kinds, so "link" is
    // an ordinary entry of 15 bytes, and "docs/._bar" stays, unlike in the tar listing.
    const QList<ArchiveEntry> expected = {
        entry("docs", true, 0, local(2026, 12, 21, 20, 27)),
        entry("docs/readme.txt", false, 6, local(2023, 7, 15, 10, 20)),
        entry("docs/._bar", false, 2, local(2026, 12, 21, 20, 27)),
        entry("docs/old.txt", false, 0, local(2019, 3, 3, 12, 0)),
        entry("docs/with space.txt", false, 1234, local(2023, 7, 15, 10, 20)),
        entry("link", false, 15, local(2026, 12, 21, 20, 27)),
        entry("arrow -> name.txt", false, 2, local(2026, 12, 21, 20, 27)),
    };
    EXPECT_EQ(parseUnzipList(QString::fromUtf8(unzipListing)), expected);

    // Both month-first and year-first dates are read. A bad field costs only itself: month 13
    // leaves the entry without a time, and a size too large for 64 bits becomes 0. A name that is
    // empty once its slash is cut gives no entry.
    const struct {
        const char* line;
        std::optional<ArchiveEntry> entry;
    } lines[] = {
        {"     1234  07-15-2023 10:20   docs/readme.txt", entry("docs/readme.txt", false, 1234, local(2023, 7, 15, 10, 20))},
        {"     1234  2023-07-15 10:20   docs/readme.txt", entry("docs/readme.txt", false, 1234, local(2023, 7, 15, 10, 20))},
        {"        0  13-45-2023 10:20   bad-date", entry("bad-date", false, 0, std::nullopt)},
        {"99999999999999999999  2023-07-15 10:20   huge", entry("huge", false, 0, local(2023, 7, 15, 10, 20))},
        {"        0  2023-07-15 10:20   /", std::nullopt},
        {"        0  2023-07-15 10:20   __MACOSX/x", std::nullopt},
        {"---------  ---------- -----   ----", std::nullopt},
    };
    // Each line is parsed on its own, so the parser can't rely on having seen the header or the
    // dashed rule first.
    for (const auto& c : lines) {
        const auto parsed = parseUnzipList(QString::fromUtf8(c.line));
        if (c.entry)
            EXPECT_EQ(parsed, QList<ArchiveEntry> {*c.entry}) << c.line;
        else
            EXPECT_TRUE(parsed.isEmpty()) << c.line;
    }
}

TEST(ArchiveLister, TarListingOfBsdtar)
{
    const QDateTime now = local(2026, 12, 22, 9, 0);
    // The leading "./" is cut, and the root entry, which has nothing left, is dropped along with
    // the "._" files. Only a link loses its " -> target" or " link to " part; the regular file
    // "arrow -> name.txt" keeps its full name. The hard link's size stays 0, as printed.
    const QList<ArchiveEntry> expected = {
        entry("arrow -> name.txt", false, 2, local(2026, 12, 21, 20, 27)),
        entry("link", false, 0, local(2026, 12, 21, 20, 27)),
        entry("__MACOSX", true, 0, local(2026, 12, 21, 20, 27)),
        entry("hard", false, 6, local(2023, 7, 15)),
        entry("docs", true, 0, local(2026, 12, 21, 20, 27)),
        entry("docs/readme.txt", false, 0, local(2023, 7, 15)),
        entry("docs/old.txt", false, 0, local(2019, 3, 3)),
        entry("docs/with space.txt", false, 1234, local(2023, 7, 15)),
    };
    EXPECT_EQ(parseTarList(QString::fromUtf8(tarListing), now), expected);

    // A recent member's year is the current one unless that lies more than
    // a day ahead: then it was last year.
    const QString lateDecember = QStringLiteral("-rw-r--r--  0 u g 5 Dec 31 23:59 a");
    // Half an hour into 2024, 31 December 2024 would lie almost a year ahead, so the year falls
    // back to 2023.
    EXPECT_EQ(parseTarList(lateDecember, local(2024, 1, 1, 0, 30)).value(0).modified, local(2023, 12, 31, 23, 59));
    // Here 23:59 is 23 hours and 29 minutes ahead, within the allowed day, so the year stays 2024.
    EXPECT_EQ(parseTarList(lateDecember, local(2024, 12, 31, 0, 30)).value(0).modified, local(2024, 12, 31, 23, 59));
    // The year taken is 2025, which has no 29 February, so no time is given.
    EXPECT_EQ(parseTarList(QStringLiteral("-rw-r--r--  0 u g 5 Feb 29 10:00 leap"), local(2025, 3, 1)).value(0).modified,
              std::nullopt);
    // bsdtar escapes backslashes, control characters and, outside a UTF-8
    // locale, every non-ASCII byte.
    EXPECT_EQ(parseTarList(QStringLiteral("-rw-r--r--  0 u g 5 Mar  3  2019 caf\\303\\251 a\\\\b\\tc"), now).value(0).path,
              QStringLiteral("caf\u00E9 a\\b\tc"));
    EXPECT_TRUE(parseTarList(QStringLiteral("drwxr-xr-x  0 u g 0 Mar  3  2019 ./"), now).isEmpty());
    EXPECT_TRUE(parseTarList(QStringLiteral("-rw-r--r--  0 u g 0 Mar  3  2019 dir/._foo"), now).isEmpty());
    EXPECT_TRUE(parseTarList(QStringLiteral("x  total 12"), now).isEmpty());
}

TEST(ArchiveLister, SevenZipTechnicalListing)
{
    const QList<ArchiveEntry> expected = {
        entry("docs", true, 0, local(2026, 12, 21, 20, 27, 41)),
        entry("docs/old.txt", false, 0, local(2019, 3, 3, 12, 0, 0)),
        entry("docs/readme.txt", false, 6, local(2023, 7, 15, 10, 20, 30)),
        entry("link", false, 15, local(2026, 12, 21, 20, 27, 41)),
    };
    EXPECT_EQ(parse7zList(QString::fromUtf8(sevenZipListing)), expected);

    // The first record shows that backslashes become slashes, "Folder = +" marks a folder and an
    // unreadable size is 0. The second has no path and is dropped. In the third the later Path
    // replaces "c", only the first " = " splits key from value, so the name is "d = e", and the
    // record counts although no blank line ends it.
    const QString records = QStringLiteral("Path = a\\b\nFolder = +\nSize = x\n\nSize = 5\n\n"
                                           "Path = c\nModified = garbage\nPath = d = e\nSize = 7");
    const QList<ArchiveEntry> synthetic = {
        entry("a/b", true, 0, std::nullopt),
        entry("d = e", false, 7, std::nullopt),
    };
    EXPECT_EQ(parse7zList(records), synthetic);
}

TEST(ArchiveLister, OutputThatIsNotUtfEightGivesNothing)
{
    const QByteArray good = QByteArray(unzipListing);
    // Decoding is all or nothing: this text gives seven entries, and the same text with one bad
    // byte in an added line gives none. A multi-byte character cut off at the end, as in the tar
    // case, counts as bad too.
    EXPECT_EQ(parseOutput(Format::zip, good).size(), 7);
    EXPECT_TRUE(parseOutput(Format::zip, good + "     1  2023-07-15 10:20   bad\xFFname\n").isEmpty());
    EXPECT_TRUE(parseOutput(Format::tar, QByteArray(tarListing) + "\xC3").isEmpty());
}

TEST(ArchiveLister, ListsArchivesMadeByTheTools)
{
    if (!haveTool(QStringLiteral("/usr/bin/bsdtar")) || !haveTool(QStringLiteral("/usr/bin/unzip")))
        GTEST_SKIP() << "bsdtar or unzip is not installed";
    qm::test::TempDir dir;
    const QString tree = dir.file(QStringLiteral("tree"));
    QDir().mkpath(tree + QStringLiteral("/docs/sub"));
    auto put = [&](const QString& rel, const QByteArray& bytes) {
        QFile f(tree + u'/' + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put(QStringLiteral("docs/readme.txt"), "hello\n");
    put(QStringLiteral("docs/sub/caf\u00E9.txt"), QByteArray(1234, 'x'));
    put(QStringLiteral("top.bin"), QByteArray(10, '\0'));

    const QStringList names = {QStringLiteral("docs"), QStringLiteral("top.bin")};
    ASSERT_TRUE(run(QStringLiteral("/usr/bin/bsdtar"), QStringList {"--format", "zip", "-cf", dir.file("a.zip")} + names, tree));
    ASSERT_TRUE(run(QStringLiteral("/usr/bin/bsdtar"), QStringList {"-cf", dir.file("a.tar")} + names, tree));
    ASSERT_TRUE(run(QStringLiteral("/usr/bin/bsdtar"), QStringList {"-czf", dir.file("a.tar.gz")} + names, tree));
    ASSERT_TRUE(run(QStringLiteral("/usr/bin/bsdtar"), QStringList {"--format", "cpio", "-cf", dir.file("a.cpio")} + names, tree));
    QStringList archives = {"a.zip", "a.tar", "a.tar.gz", "a.cpio"};
    if (const auto sevenZip = ArchiveLister::sevenZipTool()) {
        ASSERT_TRUE(run(*sevenZip, QStringList {"a", "-bd", dir.file("a.7z")} + names, tree));
        archives << "a.7z";
    }

    for (const QString& archive : archives) {
        // The tools may list members in different orders, so they are compared as a map by path.
        // Times come from the moment the files were written, so only their presence is checked.
        QMap<QString, std::pair<bool, int64_t>> members;
        for (const ArchiveEntry& e : ArchiveLister::list(dir.file(archive), 20000)) {
            members.insert(e.path, {e.isDir, e.size});
            EXPECT_TRUE(e.modified.has_value()) << archive.toStdString() << " " << e.path.toStdString();
        }
        const QMap<QString, std::pair<bool, int64_t>> expected = {
            {QStringLiteral("docs"), {true, 0}},
            {QStringLiteral("docs/readme.txt"), {false, 6}},
            {QStringLiteral("docs/sub"), {true, 0}},
            {QStringLiteral("docs/sub/caf\u00E9.txt"), {false, 1234}},
            {QStringLiteral("top.bin"), {false, 10}},
        };
        EXPECT_EQ(members, expected) << archive.toStdString();
        // Each archive has five members, so a limit of 2 must give exactly two entries, and a
        // limit of 0 none.
        EXPECT_EQ(ArchiveLister::list(dir.file(archive), 2).size(), 2) << archive.toStdString();
        EXPECT_TRUE(ArchiveLister::list(dir.file(archive), 0).isEmpty());
    }

    // A name that looks like an option is still a file name.
    ASSERT_TRUE(QFile::copy(dir.file("a.zip"), dir.file("-l.zip")));
    const QString previous = QDir::currentPath();
    // The name must be relative to begin with a dash; with a full path the tool would never see
    // "-l" at the start of its argument.
    QDir::setCurrent(dir.path());
    EXPECT_EQ(ArchiveLister::list(QStringLiteral("-l.zip"), 100).size(), 5);
    QDir::setCurrent(previous);

    // Damaged and missing archives give nothing, and never hang.
    QFile broken(dir.file("broken.tar"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a tar archive at all");
    broken.close();
    EXPECT_TRUE(ArchiveLister::list(dir.file("broken.tar"), 100).isEmpty());
    EXPECT_TRUE(ArchiveLister::list(dir.file("missing.zip"), 100).isEmpty());
    // This name fails by its suffix already, before its content could matter.
    EXPECT_TRUE(ArchiveLister::list(dir.file("notes.txt"), 100).isEmpty());
}
