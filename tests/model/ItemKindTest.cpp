#include "DeviceKind.h"
#include "ItemKind.h"

#include <gtest/gtest.h>

using namespace qm;

namespace qm {
void PrintTo(ItemKind kind, std::ostream* os)
{
    *os << ItemKinds::toRaw(kind).toStdString();
}
} // namespace qm

namespace {

struct ClassifyCase {
    const char* ext;
    bool isDirectory;
    bool isPackage;
    ItemKind expected;
};

} // namespace

TEST(ItemKind, ClassifyFollowsTheRulesInOrder)
{
    const ClassifyCase cases[] = {
        // The package / "app" test comes before the directory test.
        {"APP", false, false, ItemKind::application},
        {"app", true, false, ItemKind::application},
        {"app", true, true, ItemKind::application},
        {"pages", true, true, ItemKind::other},
        {"photoslibrary", true, true, ItemKind::other},
        {"", false, true, ItemKind::other},
        {"pages", false, false, ItemKind::document},
        {"", true, false, ItemKind::folder},
        {"zip", true, false, ItemKind::folder},
        {"jpg", true, false, ItemKind::folder},
        {"", false, false, ItemKind::other},
        // Our table, compared after lower-casing.
        {"JSON", false, false, ItemKind::code},
        {"csv", false, false, ItemKind::spreadsheet},
        {"key", false, false, ItemKind::presentation},
        {"pkg", false, false, ItemKind::archive},
        {"log", false, false, ItemKind::text},
        {"epub", false, false, ItemKind::document},
        {"Z", false, false, ItemKind::archive},
        {"iso", false, false, ItemKind::diskImage},
        {"img", false, false, ItemKind::diskImage},
        {"ttc", false, false, ItemKind::font},
        {"PDF", false, false, ItemKind::pdf},
        // The table wins over the MIME database, which knows these otherwise:
        // ts is a video stream, m is MATLAB, key is a PGP key, cdr a drawing.
        {"ts", false, false, ItemKind::code},
        {"m", false, false, ItemKind::code},
        {"cdr", false, false, ItemKind::diskImage},
        {"rtf", false, false, ItemKind::text},
        // Only the MIME database knows images, videos and audio.
        {"jpg", false, false, ItemKind::image},
        {"JPEG", false, false, ItemKind::image},
        {"heic", false, false, ItemKind::image},
        {"mp4", false, false, ItemKind::video},
        {"mkv", false, false, ItemKind::video},
        {"mov", false, false, ItemKind::video},
        {"mp3", false, false, ItemKind::audio},
        {"flac", false, false, ItemKind::audio},
        // The other conformance tests through the MIME database.
        {"qcow2", false, false, ItemKind::diskImage},
        {"lz4", false, false, ItemKind::archive},
        {"tbz2", false, false, ItemKind::archive},
        {"deb", false, false, ItemKind::archive},
        {"cxx", false, false, ItemKind::code},
        {"scala", false, false, ItemKind::code},
        {"xlsm", false, false, ItemKind::spreadsheet},
        {"pptm", false, false, ItemKind::presentation},
        {"pfb", false, false, ItemKind::font},
        {"srt", false, false, ItemKind::text},
        {"ics", false, false, ItemKind::text},
        {"tex", false, false, ItemKind::text},
        {"docm", false, false, ItemKind::document},
        {"ott", false, false, ItemKind::document},
        // Zip containers that are no archive and no known document stay other.
        {"kmz", false, false, ItemKind::other},
        {"qzxw", false, false, ItemKind::other},
        {"a/b", false, false, ItemKind::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItemKinds::classify(QString::fromUtf8(c.ext), c.isDirectory, c.isPackage), c.expected)
            << "ext '" << c.ext << "' dir " << c.isDirectory << " package " << c.isPackage;
}

TEST(ItemKind, SourceCodeWinsOverAnotherGuessOfTheMimeDatabase)
{
    // Extensions that the MIME database gives to more than one type. A
    // source-code type among them wins over document, text and other
    // guesses; a guess the conformance order puts before source code (a
    // disk image, say) keeps its kind, and without a source-code type the
    // database's first guess stands.
    const struct {
        const char* ext;
        ItemKind expected;
        const char* why;
    } cases[] = {
        {"pm", ItemKind::code, "Perl module, also a page-layout document"},
        {"PM", ItemKind::code, "the same in capitals"},
        {"t", ItemKind::code, "Perl test script, also troff text"},
        {"pod", ItemKind::code, "Perl documentation"},
        {"vhd", ItemKind::diskImage, "virtual disk, also VHDL source"},
        {"dot", ItemKind::document, "word-processing template, also a graph description"},
        {"mo", ItemKind::other, "compiled translation, also a modelling language without a source type"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItemKinds::classify(QString::fromUtf8(c.ext), false, false), c.expected) << c.ext << ": " << c.why;
}

TEST(ItemKind, ClassifyLowerCasesBeyondAscii)
{
    // Full lower-casing keeps the dot of a capital dotted I as a combining
    // mark, so "İSO" is not "iso"; plain capitals of a table row match.
    EXPECT_EQ(ItemKinds::classify(QStringLiteral("İSO"), false, false), ItemKind::other);
    EXPECT_EQ(ItemKinds::classify(QStringLiteral("ISO"), false, false), ItemKind::diskImage);
}

TEST(ItemKind, FromSearchTerm)
{
    const QList<ItemKind> docs = {ItemKind::document, ItemKind::pdf, ItemKind::spreadsheet,
                                  ItemKind::presentation, ItemKind::text};
    const struct {
        const char* word;
        QList<ItemKind> expected;
    } cases[] = {
        {"Photos", {ItemKind::image}},
        {"DOCS", docs},
        {"doc", docs},
        {"diskImage", {ItemKind::diskImage}},
        {"disk-image", {ItemKind::diskImage}},
        {"film", {ItemKind::video}},
        {"songs", {ItemKind::audio}},
        {"zip", {ItemKind::archive}},
        {"applications", {ItemKind::application}},
        {"source", {ItemKind::code}},
        {"dir", {ItemKind::folder}},
        {"other", {ItemKind::other}},
        {"pictures ", {}},
        {" pdf", {}},
        {"films", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItemKinds::fromSearchTerm(QString::fromUtf8(c.word)), c.expected) << "word '" << c.word << "'";
}

TEST(ItemKind, RawValuesAndNames)
{
    const auto all = ItemKinds::allCases();
    ASSERT_EQ(all.size(), 15);
    EXPECT_EQ(all.first(), ItemKind::folder);
    EXPECT_EQ(all.last(), ItemKind::other);
    for (ItemKind k : all)
        EXPECT_EQ(ItemKinds::fromRaw(ItemKinds::toRaw(k)), k);
    EXPECT_EQ(ItemKinds::toRaw(ItemKind::diskImage), "diskImage");
    EXPECT_EQ(ItemKinds::displayName(ItemKind::diskImage), "Disk Image");
    EXPECT_EQ(ItemKinds::displayName(ItemKind::code), "Source Code");
    EXPECT_EQ(ItemKinds::displayName(ItemKind::pdf), "PDF");
    EXPECT_EQ(ItemKinds::symbolName(ItemKind::code), "chevron.left.forwardslash.chevron.right");
    EXPECT_EQ(ItemKinds::fromRaw("Image"), std::nullopt);
    EXPECT_EQ(ItemKinds::fromRaw("diskimage"), std::nullopt);
    EXPECT_EQ(ItemKinds::fromRaw(""), std::nullopt);
}

TEST(DeviceKind, RawValuesGroupsAndOptical)
{
    const auto all = DeviceKinds::allCases();
    ASSERT_EQ(all.size(), 14);
    int optical = 0;
    for (DeviceKind k : all) {
        EXPECT_EQ(DeviceKinds::fromRaw(DeviceKinds::toRaw(k)), k);
        if (DeviceKinds::isOptical(k)) {
            ++optical;
            EXPECT_EQ(DeviceKinds::group(k), DeviceGroup::optical);
        }
    }
    EXPECT_EQ(optical, 3);
    EXPECT_EQ(DeviceKinds::displayName(DeviceKind::opticalBD), "Blu-ray");
    EXPECT_EQ(DeviceKinds::displayName(DeviceKind::networkSMB), "Network Share (SMB)");
    EXPECT_EQ(DeviceKinds::symbolName(DeviceKind::externalSSD), "externaldrive.fill");
    EXPECT_EQ(DeviceKinds::group(DeviceKind::internalDrive), DeviceGroup::internalGroup);
    EXPECT_EQ(DeviceKinds::group(DeviceKind::sdCard), DeviceGroup::external);
    EXPECT_EQ(DeviceKinds::group(DeviceKind::networkNFS), DeviceGroup::network);
    EXPECT_EQ(DeviceKinds::group(DeviceKind::diskImage), DeviceGroup::diskImages);
    EXPECT_EQ(DeviceKinds::group(DeviceKind::timeMachine), DeviceGroup::timeMachine);
    // A stored kind text that differs only in case is no kind; it groups under other.
    EXPECT_EQ(DeviceKinds::fromRaw("externalhdd"), std::nullopt);
    EXPECT_EQ(DeviceKinds::group(QStringLiteral("externalhdd")), DeviceGroup::other);
    EXPECT_EQ(DeviceKinds::group(QStringLiteral("usbStick")), DeviceGroup::external);
}

TEST(DeviceGroup, OrderAndNames)
{
    const auto all = DeviceGroups::allCases();
    ASSERT_EQ(all.size(), 7);
    EXPECT_EQ(all.first(), DeviceGroup::internalGroup);
    EXPECT_EQ(all.last(), DeviceGroup::other);
    EXPECT_EQ(DeviceGroups::toRaw(DeviceGroup::internalGroup), "internalGroup");
    EXPECT_EQ(DeviceGroups::fromRaw("internal"), std::nullopt);
    EXPECT_EQ(DeviceGroups::displayName(DeviceGroup::diskImages), "Disk Images");
    EXPECT_EQ(DeviceGroups::displayName(DeviceGroup::timeMachine), "Time Machine");
    for (DeviceGroup g : all)
        EXPECT_EQ(DeviceGroups::fromRaw(DeviceGroups::toRaw(g)), g);
}
