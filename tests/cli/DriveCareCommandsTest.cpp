// The summary, verify, risk, add-wanted and checklist commands as a user
// runs them: their usage, the text on stdout with the sentence on stderr,
// and, as root, verification of a loop-mounted ext4 volume that was
// catalogued with fingerprints, and of a catalogued tmpfs.
#include "LoopMount.h"
#include "RunCommand.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

namespace qm::test {
namespace {

// Runs against an empty home with no drive catalogued, so what is tested is how arguments are
// read. A request for help ends with 0 and prints the usage on stdout; a bad argument ends with 2
// and says why on stderr.
TEST(DriveCareCommands, HelpAndUsageErrors)
{
    TempDir home;
    struct Help {
        const char* command;
        const char* says;
    } helps[] = {
        {"summary", "usage: quillmarsh summary [QUERY] [--format json|csv|markdown] [--limit N]"},
        {"verify", "usage: quillmarsh verify DRIVE [--max-gb N]"},
        {"risk", "usage: quillmarsh risk DRIVE"},
        {"add-wanted", "usage: quillmarsh add-wanted QUERY [--max N]"},
        {"checklist", "usage: quillmarsh checklist [--no-clipboard]"},
    };
    for (const Help& h : helps) {
        const CommandResult r = runQuillmarsh(home.path(), {h.command, "--help"}, alone());
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(h.says))) << r.out.toStdString();
    }
    // Each row breaks one rule, and `says` is only a fragment looked for in stderr, so the words
    // around it may change freely. In the row for drive "X" the complaint must be about the
    // number: no such drive is catalogued here, yet "lots" has to be what the command names.
    struct Case {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"summary", "--format", "yaml"}, "json, csv, markdown"},
        {{"summary", "--limit", "many"}, "--limit takes a whole number"},
        {{"verify"}, "no drive given"},
        {{"verify", "X", "--max-gb", "lots"}, "--max-gb takes a number"},
        {{"risk"}, "no drive given"},
        {{"add-wanted"}, "no query or file path given"},
        {{"checklist", "extra"}, "unexpected \"extra\""},
    };
    for (const Case& c : cases) {
        const CommandResult r = runQuillmarsh(home.path(), c.args, alone());
        // Misuse has its own exit code, 2, apart from the 1 that verify returns further down when
        // it finds damaged files.
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says))) << r.err.toStdString();
    }
}

// All runs share one home, so each finds what the earlier ones stored there. The order matters:
// the sample data comes first, and the empty checklist has to be read before anything is added to
// the Wanted List.
TEST(DriveCareCommands, TheTextGoesToStdoutAndTheSentenceToStderr)
{
    TempDir home;
    const QProcessEnvironment env = alone();
    ASSERT_EQ(runQuillmarsh(home.path(), {"sample-data", "load"}, env).code, 0);

    const CommandResult inventory = runQuillmarsh(home.path(), {"summary", "--format", "csv"}, env);
    ASSERT_EQ(inventory.code, 0) << inventory.err.toStdString();
    EXPECT_TRUE(inventory.out.startsWith("id,label,kind,location,online,capacityBytes,itemCount\n"));
    // One header line and six drives, each ended by a newline, the last one too: 1 + 6 = 7.
    EXPECT_EQ(inventory.out.count('\n'), 7) << inventory.out.toStdString();
    EXPECT_EQ(inventory.err.trimmed(), "Exported inventory for 6 cataloged drives.");

    const CommandResult table = runQuillmarsh(home.path(), {"summary", "invoice", "--format", "markdown", "--limit", "2"}, env);
    ASSERT_EQ(table.code, 0) << table.err.toStdString();
    EXPECT_TRUE(table.out.startsWith("| Name | Drive | Location | Online | Size | Path |\n|---|---|---|---|---|---|\n"));
    // The sentence counts the rows written under --limit 2, so the sample data must hold at least
    // two matches for "invoice".
    EXPECT_EQ(table.err.trimmed(), "Exported 2 matching items.");

    const CommandResult risk = runQuillmarsh(home.path(), {"risk", "Sample - Wedding DVD"}, env);
    ASSERT_EQ(risk.code, 0) << risk.err.toStdString();
    // Either sentence passes, so the test does not fix whether the sample DVD holds files without
    // another copy. Only the first form states a zero.
    EXPECT_TRUE(risk.out.trimmed().startsWith("\"Sample - Wedding DVD\" has 0 unique files at risk. ")
                || risk.out.startsWith("If \"Sample - Wedding DVD\" failed today, "))
        << risk.out.toStdString();
    // Unlike summary, risk gives its whole answer on stdout and adds no sentence on stderr.
    EXPECT_TRUE(risk.err.isEmpty()) << risk.err.toStdString();

    const CommandResult empty = runQuillmarsh(home.path(), {"checklist", "--no-clipboard"}, env);
    EXPECT_EQ(empty.out.trimmed(), "Your Wanted List is currently empty.");

    // The same three items are added twice. The second round must report 3 again rather than 0 or
    // an error.
    for (int round = 0; round < 2; ++round) {
        const CommandResult added = runQuillmarsh(home.path(), {"add-wanted", "invoice", "--max", "3"}, env);
        ASSERT_EQ(added.code, 0) << added.err.toStdString();
        EXPECT_EQ(added.out.trimmed(), "3");
        EXPECT_EQ(added.err.trimmed(), "Added 3 items matching \"invoice\" to the Wanted List.");
    }
    const CommandResult checklist = runQuillmarsh(home.path(), {"checklist", "--no-clipboard"}, env);
    ASSERT_EQ(checklist.code, 0) << checklist.err.toStdString();
    // Still 3 items after two rounds, not 6: adding an item that is already wanted does not list
    // it twice.
    EXPECT_TRUE(checklist.out.startsWith("Quillmarsh Retrieval Checklist (3 items, ")) << checklist.out.toStdString();
    EXPECT_TRUE(checklist.err.startsWith("Prepared pull checklist for 3 wanted items across ")) << checklist.err.toStdString();
}

TEST(DriveCareCommands, VerifyReadsTheMountedVolumeAndNeverALeftoverFolder)
{
    LoopMountedVolume volume;
    volume.mount("verify.img", "QMVERIFY");
    // A skip or fatal failure inside mount() returns only from that helper, not from this test, so
    // it has to be checked here before the mount point is used.
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString mountPoint = volume.mountPoint();
    writeFile(mountPoint + "/notes/a.txt", QByteArray("alpha alpha"));
    writeFile(mountPoint + "/b.txt", QByteArray("beta beta"));

    TempDir home;
    const QProcessEnvironment env = alone();
    // This is the only scan in the test. Every later verify compares the volume with what was
    // recorded here, which is why the files may be changed afterwards without the catalog knowing.
    const CommandResult scan = runQuillmarsh(home.path(), {"scan", mountPoint, "--profile", "standard"}, env);
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();

    const CommandResult clean = runQuillmarsh(home.path(), {"verify", "QMVERIFY"}, env);
    ASSERT_EQ(clean.code, 0) << clean.err.toStdString();
    EXPECT_EQ(clean.out.trimmed(), "QMVERIFY: 2 checked (2 verified)");
    const CommandResult cleanJSON = runQuillmarsh(home.path(), {"verify", "QMVERIFY", "--json"}, env);
    EXPECT_EQ(cleanJSON.code, 0) << cleanJSON.err.toStdString();
    // An empty array must really be there: a missing key would read as null or undefined, which
    // does not equal [].
    EXPECT_EQ(QJsonDocument::fromJson(cleanJSON.out.toUtf8()).object()["findings"], QJsonArray());

    // New content of the same size, with its old modification time: rot.
    const QString rotten = mountPoint + "/b.txt";
    // Taken before the write below, which would move it.
    const QDateTime modified = QFileInfo(rotten).lastModified();
    {
        QFile f(rotten);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // ReadWrite does not truncate, and both texts are 9 bytes long, so the file is overwritten
        // in place and keeps its size.
        ASSERT_EQ(f.write("BETA BETA"), 9);
        // QFile buffers writes. Without the flush the bytes could reach the file after setFileTime
        // and give it a new modification time again.
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // The rotten file is named, with its kind, and the verification fails.
    QFile::remove(mountPoint + "/notes/a.txt");
    const CommandResult rot = runQuillmarsh(home.path(), {"verify", "QMVERIFY", "--max-gb", "0.5"}, env);
    EXPECT_EQ(rot.code, 1) << rot.err.toStdString();
    QStringList lines = rot.out.split(u'\n');
    // Four pieces: the headline, two findings, and the empty string that split leaves after the
    // last newline.
    ASSERT_EQ(lines.size(), 4) << rot.out.toStdString();
    EXPECT_EQ(lines.takeFirst(), "QMVERIFY: 2 issue(s): 1 bit rot, 1 missing, 0 unreadable");
    // The headline is already taken off; sorting the rest leaves the order of the findings open
    // and puts the empty string first.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"", "Missing\tnotes/a.txt", "Possible bit rot\tb.txt\t(no other copy)"}));
    // A second verify of the same damage must report it again, so the first one cannot have
    // accepted the new content as the recorded state.
    const CommandResult rotJSON = runQuillmarsh(home.path(), {"verify", "QMVERIFY", "--json"}, env);
    EXPECT_EQ(rotJSON.code, 1) << rotJSON.err.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(rotJSON.out.toUtf8()).object();
    EXPECT_EQ(answer["value"].toString(), "QMVERIFY: 2 issue(s): 1 bit rot, 1 missing, 0 unreadable");
    const QJsonArray findings = answer["findings"].toArray();
    ASSERT_EQ(findings.size(), 2) << rotJSON.out.toStdString();
    QStringList seen;
    for (const QJsonValue& f : findings)
        seen << f["path"].toString() + u' ' + f["outcome"].toString() + u' ' + f["kind"].toString();
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"b.txt bitRot Possible bit rot", "notes/a.txt missing Missing"}));

    // Gone, with its mount point left behind: nothing is read and nothing kept.
    QString error;
    ASSERT_TRUE(runTool("umount", {mountPoint}, &error)) << error.toStdString();
    // The leftover folder is the point of this step: it is now empty, and reading it would make
    // both files look missing.
    ASSERT_TRUE(QFileInfo(mountPoint).isDir());
    const CommandResult gone = runQuillmarsh(home.path(), {"verify", "QMVERIFY"}, env);
    // A drive that is not connected is an answer, not a failure: the code is 0 and the sentence
    // goes to stdout.
    ASSERT_EQ(gone.code, 0) << gone.err.toStdString();
    EXPECT_EQ(gone.out.trimmed(),
              "\"QMVERIFY\" is not currently connected. Connect the drive (offline) to verify its files.");
    const CommandResult inventory = runQuillmarsh(home.path(), {"summary"}, env);
    const QJsonArray drives = QJsonDocument::fromJson(inventory.out.toUtf8()).array();
    ASSERT_EQ(drives.size(), 1) << inventory.out.toStdString();
    // The summary of the last real verification stands; the run without the volume must not
    // replace it.
    EXPECT_EQ(drives[0]["lastVerifiedSummary"].toString(), "2 issue(s): 1 bit rot, 1 missing, 0 unreadable");
}

// A tmpfs that was scanned is a volume like any other while it is mounted,
// whatever its file system: online, and verify reads it.
TEST(DriveCareCommands, ACataloguedTmpfsIsOnlineWhileMountedAndVerifyReachesIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir out;
    // A tmpfs has no volume label, and the scan below names the drive after this folder, so the
    // later commands find it as QMRAM.
    const QString mountPoint = out.file("QMRAM");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // Declared after `out`, so it is destroyed first and unmounts before the temporary folder
    // goes, also when an ASSERT returns early. After the explicit unmount below, its own call
    // merely fails and the result is ignored.
    struct Unmount {
        QString at;
        ~Unmount() { ::umount2(QFile::encodeName(at).constData(), MNT_DETACH); }
    } unmount{mountPoint};
    writeFile(mountPoint + "/notes/a.txt", QByteArray("alpha alpha"));
    writeFile(mountPoint + "/b.txt", QByteArray("beta beta"));

    TempDir home;
    const QProcessEnvironment env = alone();
    const CommandResult scan = runQuillmarsh(home.path(), {"scan", mountPoint, "--profile", "standard"}, env);
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();
    EXPECT_TRUE(scan.out.startsWith("New device: QMRAM\n")) << scan.out.toStdString();

    const CommandResult listed = runQuillmarsh(home.path(), {"list-drives"}, env);
    EXPECT_EQ(listed.code, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.startsWith("QMRAM\t") && listed.out.contains("(Online)")) << listed.out.toStdString();
    const CommandResult verified = runQuillmarsh(home.path(), {"verify", "QMRAM"}, env);
    EXPECT_EQ(verified.code, 0) << verified.err.toStdString();
    EXPECT_EQ(verified.out.trimmed(), "QMRAM: 2 checked (2 verified)");

    // Without MNT_DETACH the unmount fails while anything still uses the volume, so this also
    // shows that no command left a file open there.
    ASSERT_EQ(::umount2(QFile::encodeName(mountPoint).constData(), 0), 0);
    // The catalog lives in `home`, outside the tmpfs, so the drive is still listed after its files
    // are gone.
    const CommandResult gone = runQuillmarsh(home.path(), {"list-drives"}, env);
    EXPECT_TRUE(gone.out.contains("(Offline)")) << gone.out.toStdString();
    const CommandResult unverified = runQuillmarsh(home.path(), {"verify", "QMRAM"}, env);
    EXPECT_EQ(unverified.out.trimmed(),
              "\"QMRAM\" is not currently connected. Connect the drive (offline) to verify its files.");
}

} // namespace
} // namespace qm::test
