// The URL scheme: which links are handled, what each route reads and in
// which order, how a device reference is found, and what "scan" starts.
#include "AppCoreFixture.h"

#include "ActiveScan.h"
#include "ScanCoordinator.h"

#include <QDir>

#include <algorithm>

namespace qm {
namespace {

using test::mounted;

// Four catalogued devices with overlapping labels, of which only "Archive" is mounted. "Archive"
// is a part of "Archive Photos", and "Photos" is too, so the label lookups below have to choose;
// "Shelf" stands for a device that is offline.
class RoutesTest : public test::AppCoreFixture {
protected:
    void SetUp() override
    {
        std::tie(archive, std::ignore) = catalogued(QStringLiteral("Archive"), {QStringLiteral("uuid:A1")});
        std::tie(archivePhotos, std::ignore) = catalogued(QStringLiteral("Archive Photos"), {QStringLiteral("uuid:P1")});
        std::tie(photos, std::ignore) = catalogued(QStringLiteral("Photos"), {QStringLiteral("uuid:P2")});
        std::tie(offline, std::ignore) = catalogued(QStringLiteral("Shelf"), {QStringLiteral("uuid:S1")});
        // The mounted UUID "A1" answers to the identity key "uuid:A1" given to "Archive" above,
        // which is what puts that device online. The other three keys have no mounted volume.
        mount({mounted(QStringLiteral("Archive"), dir.file(QStringLiteral("mnt/a")), QStringLiteral("A1"))});
        // This folder exists on disk but lies outside the mounted "mnt/a", so a link can name a
        // real path that belongs to no known volume.
        QDir().mkpath(dir.file(QStringLiteral("elsewhere/Folder")));
        QDir().mkpath(dir.file(QStringLiteral("mnt/a")));
    }

    // The result says whether the link was taken up, not whether it achieved anything: a scan link
    // that ends in an alert still gives true.
    bool open(const QString& url) { return app().handleURL(QUrl(url)); }
    std::optional<SidebarItem> selection() { return app().sidebarSelection(); }

    Device* archive = nullptr;
    Device* archivePhotos = nullptr;
    Device* photos = nullptr;
    Device* offline = nullptr;
};

TEST_F(RoutesTest, SchemesRoutesAndNamesAreReadWithoutLetterCase)
{
    // An empty selection means that the link must leave the sidebar where it was.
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
        // No link in the table leads to recents, so finding it afterwards proves that the link
        // changed nothing, and a selection left by the previous row cannot pass for this row's
        // result.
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
    // Escapes are decoded once and a plus stays a plus, so "50%25+off" becomes "50%+off". An
    // escaped slash belongs to the text and does not split the path: "a%20b%2Fc" gives "a b/c".
    // "meaning" can only switch the option on, so "meaning=0" leaves an option that was on as it
    // is.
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
        // The old text makes the last two rows count: a search link without a text must empty the
        // field, not leave "before" in it.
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
    // With both a path and an "id", the path wins, so "device/Archive?id=..." selects Archive.
    // With "id" and "device" in the query, "id" wins. Either may hold a label instead of an id, as
    // "ID=shelf" shows.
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
        // A link whose device is not found is reported as not handled, and the selection stays on
        // the dashboard.
        EXPECT_EQ(open(c.url), c.selected != nullptr) << c.url.toStdString();
        const SidebarItem expected = c.selected ? SidebarItem::device(c.selected->id()) : SidebarItem::dashboard();
        EXPECT_EQ(selection(), expected) << c.url.toStdString();
        // Both kinds of route select the device, but only "verify" also opens its info. The
        // "verify" row that finds no device falls to the other branch, where no info may be open.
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
    // The reference is trimmed first. Labels are then tried in label order, and the first that
    // equals or contains the reference wins: "photos" meets "Archive Photos" before "Photos",
    // while "archive" meets "Archive" before "Archive Photos". A blank reference must stop before
    // that step, since every label contains the empty text.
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

// The window asks before a link scans: the online device or every drive in
// a confirmation that names what the link asks, a folder in the sheets a
// chosen folder opens. Only "Scan" starts anything.
TEST_F(RoutesTest, AScanLinkIsAskedAboutInTheWindowAndOnlyScanStartsIt)
{
    // Setting the shell hooks, even empty ones, is what makes the app count as having a window.
    // The test after this one leaves them out and has its scan links refused.
    app().setShellHooks({[] {}, [] {}});
    auto& fake = static_cast<test::FakeDesktop&>(*desktop);
    const QString folder = dir.file(QStringLiteral("elsewhere/Folder"));
    auto scanned = [&] {
        QStringList labels;
        for (const ActiveScan* s : app().scans().scans())
            labels << s->deviceLabel();
        return labels;
    };
    const QString archiveSentence =
        QStringLiteral("A link asks Quillmarsh to scan \"Archive\" (%1) with the Standard profile.")
            .arg(dir.file(QStringLiteral("mnt/a")));
    const QString everySentence = QStringLiteral("A link asks Quillmarsh to scan every connected drive it catalogues.");
    // The first row shows that a device which is online wins over the path. The last shows that an
    // empty "device" asks about every drive, although a path is given.
    struct Row {
        QString url;
        QString asked; // the confirmation's sentence
        QStringList scansAfterYes;
    } rows[] = {
        {QStringLiteral("quillmarsh://scan?device=archive&path=") + folder, archiveSentence, {"Archive"}},
        {QStringLiteral("quillmarsh://scan/Archive"), archiveSentence, {"Archive"}},
        {QStringLiteral("quillmarsh://scan"), everySentence, {"Archive"}},
        {QStringLiteral("quillmarsh://scan?device=&path=") + folder, everySentence, {"Archive"}},
    };
    for (const Row& row : rows) {
        // The answer is the index of the button: 1 is "Cancel", 0 is "Scan", and no value is a
        // confirmation closed without a choice. "Scan" comes last, after both refusals have been
        // seen to start nothing.
        for (const std::optional<int> answer : {std::optional<int>(1), std::optional<int>(), std::optional<int>(0)}) {
            // The list can still hold the scans of earlier answers, so only what is added after
            // this count is compared.
            const qsizetype before = scanned().size();
            fake.confirmations.clear();
            fake.answer = answer;
            EXPECT_TRUE(open(row.url)) << row.url.toStdString();
            ASSERT_EQ(fake.confirmations.size(), 1) << row.url.toStdString();
            EXPECT_EQ(fake.confirmations.first().message, row.asked);
            EXPECT_EQ(fake.confirmations.first().buttons, (QStringList{"Scan", "Cancel"}));
            const QStringList now = scanned().mid(before);
            // An optional without a value is not equal to 0, so the closed confirmation expects an
            // empty list just as "Cancel" does.
            EXPECT_EQ(now, answer == 0 ? row.scansAfterYes : QStringList()) << row.url.toStdString();
            // A device with a live scan is skipped when every drive is scanned, so the scans must
            // have ended before the next link is opened, or that link could start nothing.
            for (ActiveScan* s : app().scans().scans())
                app().scans().cancel(s);
            ASSERT_TRUE(test::waitUntil([&] {
                const QList<ActiveScan*>& all = app().scans().scans();
                return std::all_of(all.cbegin(), all.cend(), [](const ActiveScan* s) { return s->state().isEnded(); });
            }, 15000));
        }
    }

    // A folder goes to the sheets without a confirmation first; the folder
    // lies on no volume the drive monitor knows, which the alert says.
    fake.confirmations.clear();
    const qsizetype before = scanned().size();
    // "Shelf" is offline, so here the path decides what happens, unlike in the rows above where
    // the named device was online.
    EXPECT_TRUE(open(QStringLiteral("quillmarsh://scan/Shelf?path=") + folder));
    EXPECT_TRUE(fake.confirmations.isEmpty());
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, QStringLiteral("Volume not recognised"));
    EXPECT_EQ(scanned().size(), before);
    // Nothing to do: no question at all.
    EXPECT_FALSE(open(QStringLiteral("quillmarsh://scan/Shelf")));
    // A path that does not exist counts as no path, which leaves only an offline device and so
    // nothing to scan.
    EXPECT_FALSE(open(QStringLiteral("quillmarsh://scan?device=Shelf&path=") + folder + QStringLiteral("/missing")));
    EXPECT_TRUE(fake.confirmations.isEmpty());
}

// Without the window nobody can be asked: every scan link is refused in one
// alert line, and nothing is scanned, asked for in a sheet or offered.
TEST_F(RoutesTest, WithoutTheWindowAScanLinkDoesNothing)
{
    const QString folder = dir.file(QStringLiteral("elsewhere/Folder"));
    // This folder lies inside the mounted Archive volume, so the last link below names a path that
    // could be scanned. It must be refused like the others.
    QDir().mkpath(dir.file(QStringLiteral("mnt/a/Photos")));
    auto& fake = static_cast<test::FakeDesktop&>(*desktop);
    // The fake would answer "Scan" if it were asked, so a confirmation shown by mistake would be
    // recorded and could also start a scan; both are checked at the end.
    fake.answer = 0;
    for (const QString& url : {QStringLiteral("quillmarsh://scan?device=archive"), QStringLiteral("quillmarsh://scan"),
                               QStringLiteral("quillmarsh://scan/Shelf?path=") + folder,
                               QStringLiteral("quillmarsh://scan?device=none&path=") + dir.file("mnt/a/Photos")}) {
        // Cleared for each link, so that the alert checked below cannot be one left by the link
        // before.
        app().setAlert(std::nullopt);
        EXPECT_TRUE(open(url)) << url.toStdString();
        ASSERT_TRUE(app().alert()) << url.toStdString();
        EXPECT_EQ(app().alert()->title, QStringLiteral("Link not followed"));
        // Only the start and the end of the message are compared, because the part between them
        // names what the particular link asked for.
        EXPECT_TRUE(app().alert()->message.startsWith(QStringLiteral("A link asks Quillmarsh to scan ")))
            << app().alert()->message.toStdString();
        EXPECT_TRUE(app().alert()->message.endsWith(
            QStringLiteral(" Nothing was done: only the window can ask you about a link that scans.")));
    }
    EXPECT_TRUE(fake.confirmations.isEmpty());
    EXPECT_TRUE(app().scans().scans().isEmpty());
    // Neither the options sheet nor the offer to add a new volume may be waiting, since either
    // would be a way for the link to lead on to a scan.
    EXPECT_FALSE(app().scanOptionsRequest());
    EXPECT_FALSE(app().newVolumePrompt());
}

} // namespace
} // namespace qm
