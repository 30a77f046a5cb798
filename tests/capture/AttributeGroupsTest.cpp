// The readers of the file's own groups: "File", "Extended Attributes",
// "Finder" comment, "Application", and the code and duration texts.
#include "CaptureFixtures.h"
#include "MetadataExtractor.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;

namespace {

// An id with no entry in the user or group database.
template <class Lookup>
unsigned unusedId(Lookup lookup)
{
    // Returns the first id from 54321 to 59999 that the lookup doesn't know, or 0 if each of them
    // is taken.
    for (unsigned id = 54321; id < 60000; ++id) {
        if (!lookup(id))
            return id;
    }
    return 0;
}

TEST(FileGroup, PermissionsOwnerGroupAndLinks)
{
    test::TempDir dir;
    const QString path = dir.file("program");
    test::writeFile(path, "#!/bin/sh\n");
    const QByteArray native = QFile::encodeName(path);
    // The leading 4 is the set-user-ID bit, which the text must keep: "4755". The plain mode 0644
    // set further down reads "644", without a leading zero.
    ASSERT_EQ(::chmod(native.constData(), 04755), 0);

    ExtractionResult r;
    MetadataExtractor::basicAttributes(path, r);
    EXPECT_EQ(r.groups["File"]["Permissions"], QStringLiteral("4755"));
    EXPECT_EQ(r.groups["File"]["Links"], QStringLiteral("1"));
    // A file without flags to show has no Flags key at all, not an empty one.
    EXPECT_FALSE(r.groups["File"].contains(QStringLiteral("Flags")));

    ASSERT_EQ(::chmod(native.constData(), 0644), 0);
    // Ids without a database entry show that the two fields differ: an unknown owner falls back to
    // the number, while an unknown group is left out.
    const unsigned uid = unusedId([](unsigned id) { return ::getpwuid(id) != nullptr; });
    const unsigned gid = unusedId([](unsigned id) { return ::getgrgid(id) != nullptr; });
    if (::lchown(native.constData(), uid, gid) != 0)
        GTEST_SKIP() << "changing a file's owner needs root";
    ExtractionResult unknown;
    MetadataExtractor::basicAttributes(path, unknown);
    EXPECT_EQ(unknown.groups["File"]["Permissions"], QStringLiteral("644"));
    EXPECT_EQ(unknown.groups["File"]["Owner"], QString::number(uid));
    EXPECT_FALSE(unknown.groups["File"].contains(QStringLiteral("Group")));
}

TEST(FileGroup, LinkIsDescribedNotFollowedAndLabelsMerge)
{
    test::TempDir dir;
    test::writeFile(dir.file("target"), "x");
    ASSERT_EQ(::chmod(QFile::encodeName(dir.file("target")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("target", QFile::encodeName(dir.file("link")).constData()), 0);
    ExtractionResult r;
    // Set beforehand to show that the reader adds its labels to an existing group and doesn't
    // replace the group.
    r.groups["File"]["Symlink Target"] = QStringLiteral("target");
    MetadataExtractor::basicAttributes(dir.file("link"), r);
    // Linux reports mode 777 for a symbolic link. The target has 600, so this value proves that
    // the link itself was read.
    EXPECT_EQ(r.groups["File"]["Permissions"], QStringLiteral("777"));
    EXPECT_EQ(r.groups["File"]["Symlink Target"], QStringLiteral("target"));

    ExtractionResult missing;
    MetadataExtractor::basicAttributes(dir.file("nothing here"), missing);
    // Looking a group up with [] would create it, so the whole map is checked for emptiness
    // instead.
    EXPECT_TRUE(missing.groups.isEmpty());
}

TEST(FileGroup, InodeFlagsInTheirFixedOrder)
{
    test::TempDir dir;
    const QString path = dir.file("flagged");
    test::writeFile(path, "x");
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // FS_IOC_SETFLAGS replaces the full set, so the present flags are read first and nodump is
    // added to them.
    int flags = 0;
    const bool supported = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_NODUMP_FL;
    const bool set = supported && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    if (!set)
        GTEST_SKIP() << "the file system keeps no inode flags";
    ExtractionResult r;
    MetadataExtractor::basicAttributes(path, r);
    // The match is exact, so flags that a file system sets by itself, such as the extents flag of
    // ext4, must not appear in the text.
    EXPECT_EQ(r.groups["File"]["Flags"], QStringLiteral("nodump"));
}

TEST(ExtendedAttributesGroup, NamesAndTheThreeDecodedValues)
{
    test::TempDir dir;
    const QString path = dir.file("download.zip");
    test::writeFile(path, "zip");
    // The fields are parted by semicolons, and the third, "Safari", becomes "Downloaded By". In
    // the list of names the "user." prefix that Linux requires is cut off.
    if (!test::setAttribute(path, "user.com.apple.quarantine", "0083;5f9a1b2c;Safari;8E2F0D6A"))
        GTEST_SKIP() << "the file system keeps no user attributes";
    ExtractionResult r;
    MetadataExtractor::extendedAttributes(path, r);
    EXPECT_EQ(r.groups["Extended Attributes"],
              (QMap<QString, QString>{{"Attributes", "com.apple.quarantine"}, {"Downloaded By", "Safari"}}));

    ASSERT_TRUE(test::setAttribute(path, "user.com.apple.metadata:kMDItemWhereFroms",
                                   test::binaryPlist(QStringList{"https://example.com/a.zip", "https://example.com/"})));
    ASSERT_TRUE(test::setAttribute(path, "user.com.apple.metadata:kMDItemFinderComment", test::binaryPlist(QString("Keep this"))));
    // These bytes are not UTF-8. The name must still be listed, though its value is decoded into
    // no label of its own.
    ASSERT_TRUE(test::setAttribute(path, "user.other", "\xff\xfe"));
    ExtractionResult more;
    // The tag is there first, so the comment read from the attribute has to join it in the same
    // group.
    more.groups["Finder"]["Tags"] = QStringLiteral("Red");
    MetadataExtractor::extendedAttributes(path, more);
    const auto& group = more.groups["Extended Attributes"];
    EXPECT_EQ(group["Where From"], QStringLiteral("https://example.com/a.zip https://example.com/"));
    EXPECT_EQ(group["Downloaded By"], QStringLiteral("Safari"));
    QStringList names = group["Attributes"].split(QStringLiteral(", "));
    // The file system sets the order in which attributes are listed, so the names are sorted
    // before they are compared.
    names.sort();
    EXPECT_EQ(names, (QStringList{"com.apple.metadata:kMDItemFinderComment", "com.apple.metadata:kMDItemWhereFroms",
                                  "com.apple.quarantine", "other"}));
    EXPECT_EQ(more.groups["Finder"], (QMap<QString, QString>{{"Comment", "Keep this"}, {"Tags", "Red"}}));

    // Values reach the reader under either namespace prefix.
    EXPECT_EQ(MetadataExtractor::rawValue(path, "com.apple.quarantine", 256), QByteArray("0083;5f9a1b2c;Safari;8E2F0D6A"));
    // The value is 29 bytes long. A limit of 10 gives no value at all, not the first ten bytes.
    EXPECT_EQ(MetadataExtractor::rawValue(path, "com.apple.quarantine", 10), std::nullopt);
    EXPECT_EQ(MetadataExtractor::rawValue(path, "user.other", 10), QByteArray("\xff\xfe"));
}

TEST(ExtendedAttributesGroup, QuarantineFieldsEmptyCommentAndNoAttributes)
{
    test::TempDir dir;
    const QString path = dir.file("file");
    test::writeFile(path, "x");
    ExtractionResult none;
    MetadataExtractor::extendedAttributes(path, none);
    EXPECT_TRUE(none.groups.isEmpty());

    // Empty fields are dropped before counting. "0083;;Safari" leaves two fields, so there is no
    // third one, while "0083;;Safari;8E2F" leaves three and the third is "8E2F". A value that
    // isn't UTF-8 gives nothing.
    struct Case {
        QByteArray value;
        std::optional<QString> downloadedBy;
    } cases[] = {
        {"0083;;Safari", std::nullopt},
        {"0083;;Safari;8E2F", QStringLiteral("8E2F")},
        {"0083;5f9a;Mail;ID", QStringLiteral("Mail")},
        {"\xff\xfe;a;b;c", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        if (!test::setAttribute(path, "user.com.apple.quarantine", c.value))
            GTEST_SKIP() << "the file system keeps no user attributes";
        ExtractionResult r;
        MetadataExtractor::extendedAttributes(path, r);
        const auto& group = r.groups["Extended Attributes"];
        // On its own this can't tell a missing key from an empty text, hence the second check with
        // contains.
        EXPECT_EQ(group.value("Downloaded By"), c.downloadedBy.value_or(QString()));
        EXPECT_EQ(group.contains("Downloaded By"), c.downloadedBy.has_value());
    }

    // An empty comment must not create the Finder group, unlike an empty bundle name, which is
    // kept as an empty text.
    ASSERT_TRUE(test::setAttribute(path, "user.com.apple.metadata:kMDItemFinderComment", test::binaryPlist(QString())));
    ExtractionResult r;
    MetadataExtractor::extendedAttributes(path, r);
    EXPECT_FALSE(r.groups.contains(QStringLiteral("Finder")));
}

TEST(ApplicationGroup, InfoPlistInXmlAndBinaryForm)
{
    test::TempDir dir;
    QDir(dir.path()).mkpath("Editor.app/Contents");
    const QString plist = dir.file("Editor.app/Contents/Info.plist");
    test::writeFile(plist, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.editor</string>
<key>CFBundleShortVersionString</key><string>2.1</string>
<key>CFBundleVersion</key><integer>210</integer>
<key>LSMinimumSystemVersion</key><string>11.0</string>
<key>CFBundleName</key><string></string>
<key>NSHumanReadableCopyright</key><string>© Example</string>
</dict></plist>)");
    ExtractionResult r;
    MetadataExtractor::bundleInfo(dir.file("Editor.app"), r);
    // The comparison covers the whole group, so it also proves that the build number 210 isn't
    // shown beside version 2.1.
    EXPECT_EQ(r.groups["Application"], (QMap<QString, QString>{{"Bundle Identifier", "com.example.editor"},
                                                               {"Version", "2.1"},
                                                               {"Minimum macOS", "11.0"},
                                                               {"Name", ""},
                                                               {"Copyright", "© Example"}}));

    // The same keys in the binary form.
    QFile xml(plist);
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    // Converting the same XML ensures that both forms hold equal keys, so the two results can be
    // compared as a whole.
    const QByteArray binary = test::xmlToBinaryPlist(xml.readAll());
    xml.close();
    ASSERT_TRUE(binary.startsWith("bplist00"));
    test::writeFile(plist, binary);
    ExtractionResult fromBinary;
    MetadataExtractor::bundleInfo(dir.file("Editor.app"), fromBinary);
    EXPECT_EQ(fromBinary.groups, r.groups);

    // This is a well-formed property list, but its root is an array, so there are no keys to look
    // up.
    test::writeFile(plist, test::binaryPlist(QStringList{"not", "a", "dictionary"}));
    ExtractionResult wrongType;
    MetadataExtractor::bundleInfo(dir.file("Editor.app"), wrongType);
    EXPECT_TRUE(wrongType.groups.isEmpty());

    test::writeFile(plist, "\x00\x01garbage");
    ExtractionResult garbage;
    MetadataExtractor::bundleInfo(dir.file("Editor.app"), garbage);
    EXPECT_TRUE(garbage.groups.isEmpty());

    ExtractionResult missing;
    MetadataExtractor::bundleInfo(dir.file("Nothing.app"), missing);
    EXPECT_TRUE(missing.groups.isEmpty());
}

TEST(CodeAndDurationTexts, FourCharacterCodes)
{
    // Packs four characters with the first in the highest byte: "avc1" becomes 0x61766331. The
    // cast to uint8_t comes first because char may be signed, and a byte such as 0x8a would
    // otherwise spread ones over the higher bits.
    auto code = [](const char* s) {
        return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) | uint8_t(s[3]);
    };
    EXPECT_EQ(MetadataExtractor::fourCC(code("avc1")), QStringLiteral("avc1"));
    EXPECT_EQ(MetadataExtractor::fourCC(code("raw ")), QStringLiteral("raw"));
    EXPECT_EQ(MetadataExtractor::fourCC(code("ac-3")), QStringLiteral("ac-3"));
    EXPECT_EQ(MetadataExtractor::fourCC(code("aac ")), QStringLiteral("aac"));
    EXPECT_EQ(MetadataExtractor::fourCC(code(".mp3")), QStringLiteral(".mp3"));
    // The literal is split because a hex escape takes in every hex digit that follows, and "b" and
    // "c" are hex digits.
    EXPECT_EQ(MetadataExtractor::fourCC(code("\x8a" "bc\xca")), QStringLiteral("äbc")); // Mac Roman, its no-break space trimmed
}

TEST(CodeAndDurationTexts, Durations)
{
    // Seconds are rounded before they are split into units: 59.5 becomes 60 and reads "1:00", not
    // "0:60", and 3599.5 carries on into the hours. 95.4 rounds down to 95, which is "1:35".
    const std::pair<double, const char*> cases[] = {
        {4.4, "0:04"}, {59.5, "1:00"}, {187, "3:07"}, {95.4, "1:35"}, {3599.5, "1:00:00"},
        {3600, "1:00:00"}, {3 * 3600 + 2 * 60 + 5, "3:02:05"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(MetadataExtractor::formatDuration(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(StoredForm, SortedCompactEscapedAndEmptyAsNull)
{
    AttributeGroups groups;
    groups["File"]["Owner"] = QStringLiteral("u");
    groups["File"]["Links"] = QStringLiteral("1");
    // Owner was inserted first, yet Links comes first in the text, so the order follows the keys
    // and not the insertion.
    EXPECT_EQ(AttributeGroupsJSON::encode(groups), QStringLiteral(R"({"File":{"Links":"1","Owner":"u"}})"));
    EXPECT_EQ(AttributeGroupsJSON::encode(AttributeGroups{}), std::nullopt);
}

} // namespace
