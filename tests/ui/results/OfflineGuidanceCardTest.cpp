// The offline card's texts per kind, its watch button and the Mountwell
// hand-off through a desktop that records what it was asked.
#include "InspectorFixture.h"
#include "MountwellHandoff.h"
#include "OfflineGuidanceCard.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

using namespace qm;
using namespace qm::test;

// Checks the wording for an offline device, the link and command line built for the hand-off, and
// the card that offers them. The plain tests call text functions without an application; the
// OfflineCardTest cases use a fake desktop that records tools asked, addresses opened and programs
// started. The hand-off tries a registered handler, then the program of a desktop entry, then the
// product page, and a route that works ends the search. entry() writes the desktop files that the
// second route finds.
TEST(OfflineGuidance, sentencePerKind)
{
    const std::pair<const char*, const char*> cases[] = {
        {"opticalBD", "Offline - insert disc \"Film\""},     {"opticalCD", "Offline - insert disc \"Film\""},
        {"networkSMB", "Offline - connect to \"Film\""},     {"networkNFS", "Offline - connect to \"Film\""},
        {"diskImage", "Offline - mount disk image \"Film\""}, {"timeMachine", "Offline - connect \"Film\""},
        {"externalSSD", "Offline - connect \"Film\""},       {"floppy", "Offline - connect \"Film\""},
    };
    // The kinds are plain text, so an unknown one such as "floppy" must still give a sentence, the
    // general "connect". The streamed kind names the failing case.
    for (const auto& [kind, text] : cases)
        EXPECT_EQ(OfflineGuidance::guidance(QString::fromLatin1(kind), QStringLiteral("Film")), text) << kind;
    EXPECT_EQ(OfflineGuidance::lastSeenLine(std::nullopt), "Last seen -");
    // In a zone an hour or more ahead of UTC, 23:00 would already fall on Mar 6 in local time, so
    // there the expected text needs the day read in UTC.
    EXPECT_EQ(OfflineGuidance::lastSeenLine(QDateTime(QDate(2024, 3, 5), QTime(23, 0), Qt::UTC)),
              "Last seen Mar 5, 2024");
    EXPECT_EQ(OfflineGuidance::mountwellToolTip("Film"), "Mount or wake \"Film\" with Tarrowfen Mountwell");
}

TEST(MountwellURL, encodesTheLabelAsAQueryValue)
{
    // A bare & would end the value after "Photos " and start another parameter.
    EXPECT_EQ(Mountwell::mountURL("Photos & Video").toString(QUrl::FullyEncoded),
              "mountwell://mount?volume=Photos%20%26%20Video");
    // The plus is encoded as well, because many readers of a query take a bare + for a space.
    EXPECT_EQ(Mountwell::mountURL("a=b+c").toString(QUrl::FullyEncoded), "mountwell://mount?volume=a%3Db%2Bc");
    // The ü becomes its two UTF-8 bytes, C3 BC, and a bare # would start the fragment and cut off
    // the 2.
    EXPECT_EQ(Mountwell::mountURL(QStringLiteral("Bücher #2")).toString(QUrl::FullyEncoded),
              "mountwell://mount?volume=B%C3%BCcher%20%232");
}

TEST(MountwellExec, dropsFieldCodesAndKeepsQuotedArguments)
{
    struct Case {
        QString exec;
        QStringList command;
    };
    // A field code that is a whole argument disappears with it, while one inside an argument
    // leaves the rest, so --name=%c becomes --name=. Quotes keep a path with a space together, a
    // backslash keeps a quote mark inside them, and %% stands for one percent sign.
    const Case cases[] = {
        {"/opt/mountwell/bin/mountwell %U", {"/opt/mountwell/bin/mountwell"}},
        {"\"/opt/Mount Well/run\" --open %f --name=%c", {"/opt/Mount Well/run", "--open", "--name="}},
        {"mountwell --ratio 100%%", {"mountwell", "--ratio", "100%"}},
        {"env \"A=\\\"q\\\"\" mountwell", {"env", "A=\"q\"", "mountwell"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mountwell::splitExec(c.exec), c.command) << c.exec.toStdString();
}

class OfflineCardTest : public InspectorFixture {
protected:
    QString entry(const QString& folder, const QString& name, const QString& exec)
    {
        QDir().mkpath(folder);
        QFile f(QDir(folder).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The action group with its own Exec line comes first, so a reader that took the first
        // Exec it met would start "wrong".
        f.write(("[Desktop Action x]\nExec=wrong\n[Desktop Entry]\nName=Mountwell\nExec=" + exec + "\n").toUtf8());
        // The file closes as f goes out of scope, so its text is on disk when the caller
        // continues.
        return f.fileName();
    }
};

TEST_F(OfflineCardTest, aRegisteredHandlerGetsTheURLAndNothingIsLaunched)
{
    fakeDesktop->toolOutput = QByteArray("mountwell.desktop\n");
    fakeDesktop->appFolders = {dir.file("apps")};
    // A startable entry is present on purpose: the empty launch list shows that the handler wins
    // over it.
    entry(dir.file("apps"), "mountwell.desktop", "/opt/mw/mountwell %u");
    Mountwell::handOff(*fakeDesktop, "Photos & Video", "https://example.org/mountwell");
    EXPECT_EQ(fakeDesktop->tools, QStringList{"xdg-mime query default x-scheme-handler/mountwell"});
    ASSERT_EQ(fakeDesktop->opened.size(), 1);
    EXPECT_EQ(fakeDesktop->opened[0].toString(QUrl::FullyEncoded), "mountwell://mount?volume=Photos%20%26%20Video");
    EXPECT_TRUE(fakeDesktop->launched.isEmpty());
}

TEST_F(OfflineCardTest, withoutAHandlerTheEntrysProgramIsStartedInNameOrder)
{
    // A blank line stands for an answer that names no handler.
    fakeDesktop->toolOutput = QByteArray("\n");
    fakeDesktop->appFolders = {dir.file("home/apps"), dir.file("usr/apps")};
    // The enterprise entry sits in the first folder, yet the plain one must win, so folder order
    // does not decide. Nor would a byte-wise comparison of whole file names do, as '-' sorts
    // before '.'.
    entry(dir.file("home/apps"), "mountwell-enterprise.desktop", "/opt/mwe/run %U");
    entry(dir.file("usr/apps"), "mountwell.desktop", "/opt/mw/mountwell --wake %u");
    Mountwell::handOff(*fakeDesktop, "Film", "https://example.org/mountwell");
    ASSERT_EQ(fakeDesktop->launched.size(), 1);
    // The %u is dropped, not filled in, so the program starts without the volume's name.
    EXPECT_EQ(fakeDesktop->launched[0], (QStringList{"/opt/mw/mountwell", "--wake"}));
    EXPECT_TRUE(fakeDesktop->opened.isEmpty());
}

TEST_F(OfflineCardTest, withNeitherOnlyTheProductPageOpensWhenItIsAnAddress)
{
    Mountwell::handOff(*fakeDesktop, "Film", "https://example.org/mountwell");
    ASSERT_EQ(fakeDesktop->opened.size(), 1);
    EXPECT_EQ(fakeDesktop->opened[0], QUrl("https://example.org/mountwell"));
    Mountwell::handOff(*fakeDesktop, "Film", "not a web address");
    Mountwell::handOff(*fakeDesktop, "Film", QString());
    // Still the one address from the first call: neither plain words nor an empty setting opens
    // anything.
    EXPECT_EQ(fakeDesktop->opened.size(), 1);
    EXPECT_TRUE(fakeDesktop->launched.isEmpty());
}

TEST_F(OfflineCardTest, theButtonReadsTheProductPageSetting)
{
    Device* d = addDevice("Film", DeviceKind::opticalBD);
    // No handler or entry is set up, so the click falls through to the address stored here.
    defaults.set(QString::fromLatin1(Mountwell::productPageKey), QStringLiteral("https://example.org/mw"));
    OfflineGuidanceCard card(app(), *d, std::nullopt, true);
    card.mountwellButton()->click();
    ASSERT_EQ(fakeDesktop->opened.size(), 1);
    EXPECT_EQ(fakeDesktop->opened[0], QUrl("https://example.org/mw"));
    EXPECT_EQ(card.mountwellButton()->toolTip(), "Mount or wake \"Film\" with Tarrowfen Mountwell");
}

TEST_F(OfflineCardTest, locationAndLastSeenLinesPerForm)
{
    Device* placed = addDevice("Placed", DeviceKind::externalHDD, "Shelf B");
    Device* bare = addDevice("Bare", DeviceKind::networkSMB);
    bare->setLastSeen(std::nullopt);
    // Both dates are set before any card is built, because addDevice() leaves them alone.
    placed->setLastSeen(QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC));

    OfflineGuidanceCard compactPlaced(app(), *placed, std::nullopt, true);
    EXPECT_TRUE(compactPlaced.locationText().has_value());
    EXPECT_FALSE(compactPlaced.lastSeenText()) << "the compact form has no last-seen line";
    OfflineGuidanceCard fullPlaced(app(), *placed, std::nullopt, false);
    EXPECT_EQ(fullPlaced.lastSeenText(), "Last seen Mar 5, 2024");

    for (bool compact : {true, false}) {
        OfflineGuidanceCard card(app(), *bare, std::nullopt, compact);
        EXPECT_FALSE(card.locationText()) << "no location, no location line";
        // findChild() would also find a hidden label, so this shows that none is created.
        EXPECT_EQ(card.findChild<QLabel*>("location"), nullptr);
        EXPECT_EQ(card.guidanceText(), "Offline - connect to \"Bare\"");
    }
    OfflineGuidanceCard full(app(), *bare, std::nullopt, false);
    // A missing last-seen date keeps its line with a dash, whereas a missing location drops the
    // line.
    EXPECT_EQ(full.lastSeenText(), "Last seen -");
}

TEST_F(OfflineCardTest, notifyPressedTwiceLeavesNoWatch)
{
    Device* d = addDevice("Film", DeviceKind::opticalDVD);
    CatalogRow item;
    item.id = 4;
    // The row carries its device id without braces, while QUuid::toString() adds them by default.
    item.deviceID = d->id().toString(QUuid::WithoutBraces);
    OfflineGuidanceCard card(app(), *d, item, true);
    EXPECT_EQ(card.notifyButton()->text(), "Notify Me When Connected");
    card.notifyButton()->click();
    // The watch is read from the application as well as from the button, so the text cannot change
    // on its own unnoticed.
    EXPECT_TRUE(app().isWatching(d->id()));
    EXPECT_EQ(card.notifyButton()->text(), "Stop Notifying");
    card.notifyButton()->click();
    EXPECT_FALSE(app().isWatching(d->id()));
    EXPECT_EQ(card.notifyButton()->text(), "Notify Me When Connected");
}
