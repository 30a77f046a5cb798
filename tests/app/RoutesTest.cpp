// The URL scheme: which links are handled, what each route reads and in
// which order, how a device reference is found, and what "scan" starts.
#include "AppCoreFixture.h"

#include "ActiveScan.h"
#include "ScanCoordinator.h"

#include <QDir>

namespace qm {
namespace {

using test::mounted;

class RoutesTest : public test::AppCoreFixture {
protected:
    void SetUp() override
    {
        std::tie(archive, std::ignore) = catalogued(QStringLiteral("Archive"), {QStringLiteral("uuid:A1")});
        std::tie(archivePhotos, std::ignore) = catalogued(QStringLiteral("Archive Photos"), {QStringLiteral("uuid:P1")});
        std::tie(photos, std::ignore) = catalogued(QStringLiteral("Photos"), {QStringLiteral("uuid:P2")});
        std::tie(offline, std::ignore) = catalogued(QStringLiteral("Shelf"), {QStringLiteral("uuid:S1")});
        mount({mounted(QStringLiteral("Archive"), dir.file(QStringLiteral("mnt/a")), QStringLiteral("A1"))});
        QDir().mkpath(dir.file(QStringLiteral("elsewhere/Folder")));
        QDir().mkpath(dir.file(QStringLiteral("mnt/a")));
    }

    bool open(const QString& url) { return app().handleURL(QUrl(url)); }
    std::optional<SidebarItem> selection() { return app().sidebarSelection(); }

    Device* archive = nullptr;
    Device* archivePhotos = nullptr;
    Device* photos = nullptr;
    Device* offline = nullptr;
};

TEST_F(RoutesTest, SchemesRoutesAndNamesAreReadWithoutLetterCase)
{
    struct Case {
        const char* url;
        bool handled;
        std::optional<SidebarItem> selection;
    };
    const SidebarItem search = SidebarItem::of(SidebarItem::Kind::search);
    const std::vector<Case> cases = {
        {"quillmarsh://wanted", true, SidebarItem::of(SidebarItem::Kind::wanted)},
        {"QuillMarsh://SpaceMap", true, SidebarItem::of(SidebarItem::Kind::spaceMap)},
        {"shelfwright://duplicates", true, SidebarItem::of(SidebarItem::Kind::duplicates)},
        {"VANTORY://Search?Q=invoice", true, search},
        {"quillmarsh://dashboard", true, SidebarItem::dashboard()},
        // No host: the first path part is no route.
        {"quillmarsh:search?q=x", false, std::nullopt},
        {"quillmarsh:/wanted", false, std::nullopt},
        {"https://wanted", false, std::nullopt},
        {"wanted", false, std::nullopt},
        {"quillmarsh://nowhere", false, std::nullopt},
    };
    for (const Case& c : cases) {
        app().setSidebarSelection(SidebarItem::of(SidebarItem::Kind::recents));
        EXPECT_EQ(open(QString::fromLatin1(c.url)), c.handled) << c.url;
        EXPECT_EQ(selection(), c.selection.value_or(SidebarItem::of(SidebarItem::Kind::recents))) << c.url;
    }
    EXPECT_EQ(app().searchText(), QStringLiteral("invoice"));
}

TEST_F(RoutesTest, SearchTakesItsTextInOrderAndOnlyOneAndTrueTurnMeaningOn)
{
    struct Case {
        const char* url;
        const char* text;
        bool semanticBefore;
        bool semanticAfter;
    };
    const std::vector<Case> cases = {
        {"quillmarsh://search?q=one&query=two", "one", false, false},
        {"quillmarsh://search/three?query=two", "two", false, false},
        {"quillmarsh://find/three", "three", false, false},
        {"quillmarsh://find/a%20b%2Fc", "a b/c", false, false},
        {"quillmarsh://search?q=50%25+off", "50%+off", false, false},
        {"quillmarsh://search?q=x&meaning=TRUE", "x", false, true},
        {"quillmarsh://search?q=x&meaning=1", "x", false, true},
        {"quillmarsh://search?q=x&meaning=yes", "x", false, false},
        {"quillmarsh://search?q=x&meaning=0", "x", true, true},
        {"quillmarsh://search?q=x&MEANING", "x", false, false},
        // The first of a repeated name is the one used.
        {"quillmarsh://search?q=first&Q=second&q=third", "first", false, false},
        {"quillmarsh://search", "", false, false},
        {"quillmarsh://search?q", "", false, false},
    };
    for (const Case& c : cases) {
        app().setSearchText(QStringLiteral("before"));
        app().setSearchPresented(false);
        app().mutateSearchOptions([&](SearchOptions& o) { o.semantic = c.semanticBefore; });
        EXPECT_TRUE(open(QString::fromLatin1(c.url))) << c.url;
        EXPECT_EQ(app().searchText(), QString::fromUtf8(c.text)) << c.url;
        EXPECT_EQ(app().searchOptions().semantic, c.semanticAfter) << c.url;
        EXPECT_TRUE(app().searchPresented()) << c.url;
        EXPECT_EQ(selection(), SidebarItem::of(SidebarItem::Kind::search)) << c.url;
    }
}

TEST_F(RoutesTest, DeviceReadsThePathFirstAndAloneTakesId)
{
    const QString id = photos->idText();
    struct Case {
        QString url;
        Device* selected;
    };
    const std::vector<Case> cases = {
        {"quillmarsh://device/" + id, photos},
        {"quillmarsh://drive/" + id.toLower(), photos},
        {"quillmarsh://device/Archive?id=" + id, archive},
        {"quillmarsh://device?id=" + id + "&device=Archive", photos},
        {"quillmarsh://device?device=Shelf", offline},
        {"quillmarsh://device?ID=shelf", offline},
        {"quillmarsh://device", nullptr},
        {"quillmarsh://device/nothing-like-it", nullptr},
        // "verify" knows no "id" and reads "device" before the path.
        {"quillmarsh://verify?id=" + id, nullptr},
        {"quillmarsh://verify/Archive?device=Shelf", offline},
    };
    for (const Case& c : cases) {
        app().setSidebarSelection(SidebarItem::dashboard());
        app().setDeviceInfoID(std::nullopt);
        EXPECT_EQ(open(c.url), c.selected != nullptr) << c.url.toStdString();
        const SidebarItem expected = c.selected ? SidebarItem::device(c.selected->id()) : SidebarItem::dashboard();
        EXPECT_EQ(selection(), expected) << c.url.toStdString();
        if (c.url.contains(QStringLiteral("verify")) && c.selected)
            EXPECT_EQ(app().deviceInfoID(), c.selected->id());
        else
            EXPECT_EQ(app().deviceInfoID(), std::nullopt) << c.url.toStdString();
    }
}

TEST_F(RoutesTest, ADeviceIsFoundByIdThenByIdTextLabelOrPartOfALabelInLabelOrder)
{
    struct Case {
        QString reference;
        Device* found;
    };
    const std::vector<Case> cases = {
        {photos->idText(), photos},
        {"  " + photos->idText().toLower() + "\n", photos},
        {"photos", archivePhotos}, // an earlier label containing it wins over the equal one
        {"PHOTOS", archivePhotos},
        {"shel", offline},
        {"archive", archive},
        {"   ", nullptr},
        {"", nullptr},
        // A UUID of no device falls through to the labels.
        {"99999999-9999-4999-8999-999999999999", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app().findDevice(c.reference), c.found) << c.reference.toStdString();

    // A label that holds such a UUID is found through the label tests.
    auto [named, record] = catalogued(QStringLiteral("Disk 99999999-9999-4999-8999-999999999999"), {});
    EXPECT_EQ(app().findDevice(QStringLiteral("99999999-9999-4999-8999-999999999999")), named);
}

TEST_F(RoutesTest, ScanStartsTheOnlineDeviceOrCataloguesAnExistingPathOfAnOfflineOne)
{
    const QString folder = dir.file(QStringLiteral("elsewhere/Folder"));
    auto scanned = [&] {
        QStringList labels;
        for (const ActiveScan* s : app().scans().scans())
            labels << s->deviceLabel();
        return labels;
    };
    // The folder lies on no volume the drive monitor knows, so a folder that
    // reached cataloguing shows as that alert.
    auto folderHandedOn = [&] {
        const bool yes = app().alert() && app().alert()->title == QStringLiteral("Volume not recognised");
        app().setAlert(std::nullopt);
        return yes;
    };
    // The mount is seen by the route's own refresh of the online state.
    EXPECT_TRUE(open(QStringLiteral("quillmarsh://scan?device=archive&path=") + folder));
    EXPECT_EQ(scanned(), QStringList{QStringLiteral("Archive")});
    EXPECT_FALSE(folderHandedOn());

    // Offline: the path decides.
    EXPECT_TRUE(open(QStringLiteral("quillmarsh://scan/Shelf?path=") + folder));
    EXPECT_TRUE(folderHandedOn());
    EXPECT_FALSE(open(QStringLiteral("quillmarsh://scan/Shelf")));
    EXPECT_FALSE(open(QStringLiteral("quillmarsh://scan?device=Shelf&path=") + folder + QStringLiteral("/missing")));
    EXPECT_FALSE(folderHandedOn());
    // A path of no device at all is catalogued too; the query beats the path part.
    EXPECT_TRUE(open(QStringLiteral("quillmarsh://scan/Archive?device=unknown&path=") + folder));
    EXPECT_TRUE(folderHandedOn());
    EXPECT_EQ(scanned().size(), 1);

    // No reference: every connected drive, and any path is ignored.
    EXPECT_TRUE(open(QStringLiteral("quillmarsh://scan?path=") + folder));
    EXPECT_TRUE(open(QStringLiteral("quillmarsh://scan?device=")));
    EXPECT_FALSE(folderHandedOn());
}

} // namespace
} // namespace qm
