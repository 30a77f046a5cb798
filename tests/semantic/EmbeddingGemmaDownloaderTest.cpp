// The model download against a local HTTP server: what it refuses before any
// request, how it fails, that nothing unproven ever reaches a final name, and
// what it reports on the way.
#include "DownloadServer.h"
#include "GemmaTestKit.h"

#include "Defaults.h"
#include "DiskSpace.h"
#include "EmbeddingGemmaDownloader.h"
#include "EmbeddingGemmaStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qm::test {
namespace {

using EmbeddingGemmaDownloader::Environment;
using EmbeddingGemmaDownloader::Manifest;
using Kind = EmbeddingGemmaDownloadError::Kind;
using File = EmbeddingGemmaManifest::File;

// Progress is reported per buffer, so stalls and expected reports are written in this unit. The
// redirect test needs the 614,400-byte text model to take two full blocks and a shorter third, so
// a block must stay at or above 204,800 and below 307,200 bytes.
constexpr int64_t kBlock = EmbeddingGemmaDownloader::kBufferBytes;

// The request path under which the server's answers are filed, without host or query. It is built
// from the manifest's own repository and revision, so it follows when they change.
QByteArray pathOf(const QString& name)
{
    return (QLatin1Char('/') + EmbeddingGemmaManifest::repository + QStringLiteral("/resolve/")
            + EmbeddingGemmaManifest::revision + QLatin1Char('/') + name)
        .toUtf8();
}

// Turns the reports into one line, so a failed comparison shows the whole sequence.
QString dump(const std::vector<EmbeddingGemmaProgress>& reports)
{
    QString out;
    for (const EmbeddingGemmaProgress& p : reports)
        out += QStringLiteral("(%1, %2, %3) ").arg(p.phase).arg(p.bytesDone).arg(p.bytesTotal);
    return out;
}

// A missing file gives no value, which keeps it apart from an empty file of size 0.
std::optional<int64_t> sizeOf(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? std::optional<int64_t>(info.size()) : std::nullopt;
}

// The marker text keeps a file that is missing or cannot be opened from comparing equal to an
// empty one.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

// The members are public because the table of refusals changes the fixture through a plain
// DownloaderTest reference. From a test's derived class, protected members could not be reached
// that way.
class DownloaderTest : public ::testing::Test {
public:
    DownloaderTest() : defaults(home.dir.file(QStringLiteral("Quillmarsh.conf")))
    {
        defaults.set(QStringLiteral("embeddingGemmaLicenseAccepted"), true);
        defaults.set(QStringLiteral("embeddingGemmaBaseURL"), server.baseURL());
        environment.defaults = &defaults;
        // The manifest is put together when the downloader asks for it, from the members as they
        // are then. A test can therefore replace the text entry after construction and the next
        // run sees the new one.
        environment.files = [this](bool media) {
            Manifest out{text};
            if (media)
                out.push_back(projector);
            return out;
        };
        // One tebibyte, so the outcome does not depend on the disk of the machine running the
        // tests.
        environment.freeBytes = [](const QString&) { return std::optional<int64_t>(int64_t(1) << 40); };
        // Short, so that the stall test ends quickly. Tests that hold a transfer open on purpose
        // raise it.
        environment.transferTimeout = std::chrono::milliseconds(1000);
    }

    // A manifest entry and the server's answer for a generated body.
    static File fileFor(const File& real, int64_t size) { return {real.name, size, patternDigest(size), real.required, real.role}; }
    // The size is separate from the entry's own, so a test can send more than the manifest
    // promises. With a stall given, the server stops sending after that many bytes but leaves the
    // transfer unfinished.
    void serveGenerated(const File& f, int64_t size, std::optional<int64_t> stallAfter = {})
    {
        Answer a;
        a.generated = size;
        a.stallAfter = stallAfter;
        server.answer(pathOf(f.name), a);
    }

    // The partial file sits in the same folder under the final name plus a suffix, so a listing of
    // the model folder shows both.
    QString finalPath(const File& f) const { return home.modelFolder() + QLatin1Char('/') + f.name; }
    QString partialPath(const File& f) const { return finalPath(f) + QStringLiteral(".partial"); }

    // Runs to the end; the error when it failed.
    std::optional<EmbeddingGemmaDownloadError> attempt(bool includeMedia,
                                                       const std::function<bool()>& isCancelled = [] { return false; })
    {
        // Each attempt starts with an empty list, so the expectations that follow it see the
        // reports of that run alone. The hook in onReport stays set until a test replaces it.
        reports.clear();
        try {
            EmbeddingGemmaDownloader::run(
                includeMedia, isCancelled,
                [&](const EmbeddingGemmaProgress& p) {
                    // Recorded before the hook runs, so the hook's own report is already in the
                    // list.
                    reports.push_back(p);
                    if (onReport)
                        onReport(p);
                },
                environment);
        } catch (const EmbeddingGemmaDownloadError& e) {
            // Any other exception type passes through and fails the test.
            return e;
        }
        // No value means success, which is why the tests write ASSERT_FALSE(attempt(...)) for a
        // download that must work.
        return std::nullopt;
    }

    GemmaHome home;
    DownloadServer server;
    Defaults defaults;
    Environment environment;
    // Real name and role with a small size and a digest made to match the generated body. The size
    // is not a multiple of the block, so the last read is a short one.
    File text = fileFor(EmbeddingGemmaManifest::textModel(), 614'400);
    // Exactly four blocks, which lets a test stall after the third with a known remainder
    // outstanding.
    File projector = fileFor(EmbeddingGemmaManifest::mediaProjector(), 4 * kBlock);
    std::vector<EmbeddingGemmaProgress> reports;
    std::function<void(const EmbeddingGemmaProgress&)> onReport;
};

TEST_F(DownloaderTest, RefusesBeforeAnyRequest)
{
    // A good answer is ready at the right path, so a refusal can only come from the checks made
    // beforehand.
    serveGenerated(text, text.bytes);
    struct Case {
        const char* what;
        std::function<void(DownloaderTest&)> arrange;
        Kind kind;
        QString message;
    };
    // Each row spoils one condition and leaves the others in order. The low-space row expects
    // 614,400 + 50,000,000 + 209,715,200 = 260,329,600 bytes to be needed against 1,000 free.
    const Case cases[] = {
        {"no consent", [](DownloaderTest& t) { t.defaults.remove(QStringLiteral("embeddingGemmaLicenseAccepted")); },
         Kind::licenseRequired, QStringLiteral("Accept the EmbeddingGemma license notice before downloading.")},
        {"consent refused", [](DownloaderTest& t) { t.defaults.set(QStringLiteral("embeddingGemmaLicenseAccepted"), false); },
         Kind::licenseRequired, QStringLiteral("Accept the EmbeddingGemma license notice before downloading.")},
        {"the build's placeholder digest", [](DownloaderTest& t) { t.text.sha256.clear(); }, Kind::unpinned,
         QStringLiteral("No checksum is pinned for embeddinggemma-2-Q8_0.gguf in this build; the download is refused.")},
        {"an upper-case digest", [](DownloaderTest& t) { t.text.sha256 = t.text.sha256.toUpper(); }, Kind::unpinned,
         QStringLiteral("No checksum is pinned for embeddinggemma-2-Q8_0.gguf in this build; the download is refused.")},
        {"a short digest", [](DownloaderTest& t) { t.text.sha256.chop(1); }, Kind::unpinned,
         QStringLiteral("No checksum is pinned for embeddinggemma-2-Q8_0.gguf in this build; the download is refused.")},
        {"plain HTTP to another host",
         [](DownloaderTest& t) { t.defaults.set(QStringLiteral("embeddingGemmaBaseURL"), QStringLiteral("http://example.com")); },
         Kind::unsafeHost,
         QStringLiteral("The model download address is neither HTTPS nor on this computer; the download is refused.")},
        {"low free space",
         [](DownloaderTest& t) { t.environment.freeBytes = [](const QString&) { return std::optional<int64_t>(1000); }; },
         Kind::lowDisk, DiskSpace::Low{1000, 614'400 + 50'000'000 + 200 * 1024 * 1024}.message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DownloaderTest& t = *this;
        // Rows change the fixture itself. The entry and the environment are copied here and put
        // back at the end of the loop, while the two settings are written anew before each row,
        // which also undoes a removed consent.
        const File keepText = text;
        const Environment keepEnvironment = environment;
        defaults.set(QStringLiteral("embeddingGemmaLicenseAccepted"), true);
        defaults.set(QStringLiteral("embeddingGemmaBaseURL"), server.baseURL());
        c.arrange(t);
        const auto error = attempt(false);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->message(), c.message);
        // Both ways of reading the error must give the same words, since callers may catch it as a
        // plain exception.
        EXPECT_EQ(QString::fromUtf8(error->what()), c.message);
        // Not even a "Starting" report may go out before a refusal.
        EXPECT_TRUE(reports.empty()) << dump(reports).toStdString();
        EXPECT_EQ(server.requests(), 0);
        // The other refusals must come before the folder is made. For low space the test leaves
        // open whether it exists.
        if (c.kind != Kind::lowDisk) {
            EXPECT_FALSE(QFileInfo::exists(home.modelFolder())) << "no folder before the refusal";
        }
        text = keepText;
        environment = keepEnvironment;
    }
}

TEST_F(DownloaderTest, FailedAnswersLeaveNoFile)
{
    struct Case {
        const char* what;
        Answer answer;
        Kind kind;
        QString message;
    };
    // Every byte is an x, so the short and long bodies below differ from the real file in length
    // alone and the size check has to catch them.
    text = {text.name, 2000, sha256Of(QByteArray(2000, 'x')), true, text.role};
    const Case cases[] = {
        {"not found", Answer{404, "gone", {}, {}, {}, {}}, Kind::http, QStringLiteral("Download failed (HTTP 404).")},
        {"server error", Answer{500, {}, {}, {}, {}, {}}, Kind::http, QStringLiteral("Download failed (HTTP 500).")},
        {"a whole body too short", Answer{200, QByteArray(1000, 'x'), {}, {}, {}, {}}, Kind::incomplete,
         QStringLiteral("Incomplete download of embeddinggemma-2-Q8_0.gguf (1000 of 2000 bytes).")},
        {"a whole body too long", Answer{200, QByteArray(2001, 'x'), {}, {}, {}, {}}, Kind::incomplete,
         QStringLiteral("Incomplete download of embeddinggemma-2-Q8_0.gguf (2001 of 2000 bytes).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.answer(pathOf(text.name), c.answer);
        const auto error = attempt(false);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_FALSE(QFileInfo::exists(partialPath(text)));
        EXPECT_FALSE(QFileInfo::exists(finalPath(text)));
    }
    // Asked once more for the number itself, which the error carries apart from its message.
    server.answer(pathOf(text.name), Answer{404, {}, {}, {}, {}, {}});
    EXPECT_EQ(attempt(false)->status(), 404);

    // Nobody listening: the network layer's own words.
    uint16_t closedPort = 0;
    {
        // Port 0 lets the system pick a free port. The probe closes at the end of the block,
        // leaving a port number on which nothing listens.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    defaults.set(QStringLiteral("embeddingGemmaBaseURL"), QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    const auto refused = attempt(false);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), Kind::network);
    EXPECT_EQ(refused->message(), QStringLiteral("Connection refused"));
    EXPECT_FALSE(QFileInfo::exists(partialPath(text)));
}

TEST_F(DownloaderTest, WrongContentNeverReachesTheFinalName)
{
    // Same length as the file but a different pattern from the one the digest was taken of, so the
    // size check passes and the checksum alone can tell.
    Answer wrong;
    wrong.body = patternBytes(1, text.bytes);
    server.answer(pathOf(text.name), wrong);
    bool seenAtFinalName = false;
    // Looks at every report and keeps a hit once seen, so a file that appeared under the final
    // name and was then removed would still be noticed.
    onReport = [&](const EmbeddingGemmaProgress&) { seenAtFinalName |= QFileInfo::exists(finalPath(text)); };
    const auto error = attempt(false);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::badChecksum);
    EXPECT_EQ(error->message(),
              QStringLiteral("Checksum failed for embeddinggemma-2-Q8_0.gguf. The file was removed; try again."));
    EXPECT_FALSE(seenAtFinalName);
    // The listing includes hidden files, so the partial file must be gone as well as the final
    // one.
    EXPECT_EQ(QDir(home.modelFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The failure is thrown out of the verifying step; no further report follows it.
    EXPECT_EQ(reports.back().phase, QStringLiteral("Verifying embeddinggemma-2-Q8_0.gguf"));
}

TEST_F(DownloaderTest, ABodyLongerThanTheFileIsStoppedAndRemoved)
{
    // Ten times the manifest's size: the run must stop once the size is
    // passed, not keep writing whatever the server sends.
    serveGenerated(text, 10 * text.bytes);
    // The server offers 6,144,000 bytes for a file of 614,400. The surplus must not show in the
    // progress either, or a bar would run past its total.
    int64_t mostReported = 0;
    onReport = [&](const EmbeddingGemmaProgress& p) { mostReported = std::max(mostReported, p.bytesDone); };
    const auto error = attempt(false);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::incomplete);
    EXPECT_LE(mostReported, text.bytes);
    EXPECT_EQ(QDir(home.modelFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(DownloaderTest, GoodBodyBehindARedirectIsInstalled)
{
    // The address from the manifest answers with a new location alone; the body waits at the other
    // path.
    Answer redirect;
    redirect.location = "/blobs/text-model";
    server.answer(pathOf(text.name), redirect);
    Answer body;
    body.generated = text.bytes;
    server.answer("/blobs/text-model", body);

    bool seenAtFinalName = false;
    onReport = [&](const EmbeddingGemmaProgress& p) {
        // At "Ready" the file is meant to be in place, so that report is left out of the check.
        if (p.phase != QStringLiteral("Ready"))
            seenAtFinalName |= QFileInfo::exists(finalPath(text));
    };
    ASSERT_FALSE(attempt(false)) << dump(reports).toStdString();
    const int64_t t = text.bytes;
    const QString downloading = QStringLiteral("Downloading ") + text.name;
    // The full sequence for one file: the start, the opening of the transfer at 0, two whole
    // blocks, the short last one that reaches 614,400, then the check of the digest and the end.
    // The total is the same in every report.
    const std::vector<EmbeddingGemmaProgress> expected{
        {QStringLiteral("Starting"), 0, t},       {downloading, 0, t},
        {downloading, kBlock, t},                 {downloading, 2 * kBlock, t},
        {downloading, t, t},                      {QStringLiteral("Verifying ") + text.name, t, t},
        {QStringLiteral("Ready"), t, t},
    };
    EXPECT_EQ(reports, expected) << dump(reports).toStdString();
    EXPECT_FALSE(seenAtFinalName);
    EXPECT_EQ(EmbeddingGemmaStore::sha256(finalPath(text)), text.sha256);
    EXPECT_FALSE(QFileInfo::exists(partialPath(text)));
    // One request for the manifest's address and one for the place it points to.
    EXPECT_EQ(server.requests(), 2);
}

TEST_F(DownloaderTest, CancelKeepsWhatWasFinished)
{
    serveGenerated(text, text.bytes);
    // Three of four blocks are sent and the last never comes, so this run cannot finish on its
    // own.
    serveGenerated(projector, projector.bytes, 3 * kBlock);
    // The stall must end by the cancel, not by the time-out, however busy the machine.
    environment.transferTimeout = std::chrono::milliseconds(60'000);
    int projectorBlocks = 0;
    std::atomic<bool> cancel{false};
    onReport = [&](const EmbeddingGemmaProgress& p) {
        // Counts the projector's reports and not its bytes. By the third the text model is done
        // and the projector is under way.
        if (p.phase == QStringLiteral("Downloading ") + projector.name && ++projectorBlocks == 3)
            cancel = true;
    };
    const auto error = attempt(true, [&] { return cancel.load(); });
    ASSERT_TRUE(error) << dump(reports).toStdString();
    EXPECT_EQ(error->kind(), Kind::cancelled);
    EXPECT_EQ(error->message(), QStringLiteral("Download cancelled."));
    // A cancel removes the partial file at once, unlike a stall, which leaves it for the next
    // attempt.
    EXPECT_FALSE(QFileInfo::exists(partialPath(projector)));
    EXPECT_FALSE(QFileInfo::exists(finalPath(projector)));
    // Files are finished one by one, so the text model had its final name before the projector
    // began and a cancel does not take it back.
    EXPECT_EQ(EmbeddingGemmaStore::status(text), EmbeddingGemmaStore::FileStatus::installed());
    EXPECT_EQ(EmbeddingGemmaStore::sha256(finalPath(text)), text.sha256);
}

TEST_F(DownloaderTest, InstalledFilesAreProvenAgainAndOnlySoundOnesLeftAlone)
{
    // Installed and sound: hashed, neither fetched nor touched.
    const QByteArray textBody = patternBytes(0, text.bytes);
    const QByteArray projectorBody = patternBytes(0, projector.bytes);
    writeFile(finalPath(text), textBody);
    writeFile(finalPath(projector), projectorBody);
    ASSERT_FALSE(attempt(true));
    // Verifying counts across both files: the projector's report starts at the 614,400 bytes
    // already hashed, out of the sum of both sizes. When everything proves sound, "Already
    // installed" is reported twice, first with a total of 0 and then of 1.
    const std::vector<EmbeddingGemmaProgress> proven{
        {QStringLiteral("Verifying ") + text.name, 0, text.bytes + projector.bytes},
        {QStringLiteral("Verifying ") + projector.name, text.bytes, text.bytes + projector.bytes},
        {QStringLiteral("Already installed"), 0, 0},
        {QStringLiteral("Already installed"), 0, 1}};
    EXPECT_EQ(reports, proven) << dump(reports).toStdString();
    EXPECT_EQ(server.requests(), 0);
    EXPECT_EQ(contentOf(finalPath(text)), textBody);

    // Without the projector asked for, an incomplete one stays as it is and
    // is not hashed.
    writeFile(finalPath(projector), QByteArray(10, 'b'));
    ASSERT_FALSE(attempt(false));
    // One report for hashing the text model and the two closing ones. A fourth would mean the
    // projector had been looked at.
    EXPECT_EQ(reports.size(), 3u) << dump(reports).toStdString();
    EXPECT_EQ(reports.back(), (EmbeddingGemmaProgress{QStringLiteral("Already installed"), 0, 1}));
    EXPECT_EQ(contentOf(finalPath(projector)), QByteArray(10, 'b'));

    // Both asked for with the text model installed: only the projector is fetched.
    serveGenerated(projector, projector.bytes);
    ASSERT_FALSE(attempt(true)) << dump(reports).toStdString();
    ASSERT_GE(reports.size(), 2u);
    // The hashing total covers the text model alone, because a file of the wrong size is not worth
    // hashing. The download total below likewise leaves out what is already installed.
    EXPECT_EQ(reports[0], (EmbeddingGemmaProgress{QStringLiteral("Verifying ") + text.name, 0, text.bytes}));
    EXPECT_EQ(reports[1], (EmbeddingGemmaProgress{QStringLiteral("Starting"), 0, projector.bytes}));
    EXPECT_EQ(reports.back(), (EmbeddingGemmaProgress{QStringLiteral("Ready"), projector.bytes, projector.bytes}));
    // The count runs over the whole test, so it also shows that the two earlier attempts asked for
    // nothing.
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(EmbeddingGemmaStore::sha256(finalPath(projector)), projector.sha256);
}

TEST_F(DownloaderTest, ADamagedFileOfTheRightSizeIsFetchedAgain)
{
    // Right size, wrong content: never "Already installed".
    writeFile(finalPath(text), QByteArray(text.bytes, 'a'));
    // Makes sure of the premise: status goes by size, so this damaged file passes for installed
    // there and the downloader has to find out by hashing.
    ASSERT_EQ(EmbeddingGemmaStore::status(text), EmbeddingGemmaStore::FileStatus::installed());
    serveGenerated(text, text.bytes);
    ASSERT_FALSE(attempt(false)) << dump(reports).toStdString();
    for (const EmbeddingGemmaProgress& p : reports)
        EXPECT_NE(p.phase, QStringLiteral("Already installed"));
    EXPECT_EQ(reports.back(), (EmbeddingGemmaProgress{QStringLiteral("Ready"), text.bytes, text.bytes}));
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(EmbeddingGemmaStore::sha256(finalPath(text)), text.sha256);

    // When the fetch fails too, the damaged file is gone rather than
    // passing for an installed one.
    writeFile(finalPath(text), QByteArray(text.bytes, 'a'));
    // The damaged file is put back first, so this run starts from the same state and differs in
    // the server's answer.
    server.answer(pathOf(text.name), Answer{503, "busy", {}, {}, {}, {}});
    const auto error = attempt(false);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::http);
    // The damaged file is dropped once its hash is wrong, without waiting for a replacement. An
    // incomplete one is treated differently, as the stall test shows.
    EXPECT_EQ(EmbeddingGemmaStore::status(text), EmbeddingGemmaStore::FileStatus::notInstalled());
}

TEST_F(DownloaderTest, StalledTransferFailsAndIsCleanedUpNextTime)
{
    // An old incomplete copy keeps its place until a new one is whole.
    writeFile(finalPath(text), QByteArray("old and short"));
    // One full block and 100 bytes of the next, so the stall falls in the middle of a buffer.
    serveGenerated(text, text.bytes, kBlock + 100);
    bool oldCopyKept = true;
    onReport = [&](const EmbeddingGemmaProgress&) {
        // Joined over all reports, so one moment without the old copy is enough to fail the test.
        oldCopyKept &= contentOf(finalPath(text)) == QByteArray("old and short");
    };
    auto error = attempt(false);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::network) << error->message().toStdString();
    EXPECT_EQ(error->message(), QStringLiteral("The download of embeddinggemma-2-Q8_0.gguf stalled and was stopped."));
    // A stall is the case where the partial file stays behind.
    EXPECT_TRUE(QFileInfo::exists(partialPath(text))) << "left for the next attempt";
    EXPECT_TRUE(oldCopyKept);
    EXPECT_EQ(contentOf(finalPath(text)), QByteArray("old and short"));

    // The next attempt removes it even when it fails before any body.
    server.answer(pathOf(text.name), Answer{404, {}, {}, {}, {}, {}});
    error = attempt(false);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::http);
    EXPECT_FALSE(QFileInfo::exists(partialPath(text)));
    EXPECT_EQ(contentOf(finalPath(text)), QByteArray("old and short"));

    // A whole file that takes too long is stopped too.
    serveGenerated(text, text.bytes, kBlock);
    // With the limit on silence raised to a minute, the 300 ms limit on the whole file must be the
    // one that ends this run. Both give the same kind of error, so the message is what tells them
    // apart.
    environment.transferTimeout = std::chrono::milliseconds(60'000);
    environment.fileTimeout = std::chrono::milliseconds(300);
    error = attempt(false);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::network);
    EXPECT_EQ(error->message(),
              QStringLiteral("The download of embeddinggemma-2-Q8_0.gguf took too long and was stopped."));
    EXPECT_EQ(contentOf(finalPath(text)), QByteArray("old and short"));

    // The 300 ms limit is still set, so this complete transfer has to fit inside it.
    serveGenerated(text, text.bytes);
    ASSERT_FALSE(attempt(false)) << dump(reports).toStdString();
    EXPECT_EQ(EmbeddingGemmaStore::sha256(finalPath(text)), text.sha256);
    EXPECT_FALSE(QFileInfo::exists(partialPath(text)));
}

TEST_F(DownloaderTest, OneRunAtATime)
{
    // The stall holds the first run open until the test cancels it, and the long time-out keeps it
    // from ending earlier by itself.
    serveGenerated(text, text.bytes, kBlock);
    environment.transferTimeout = std::chrono::milliseconds(60'000);
    std::atomic<bool> started{false};
    std::atomic<bool> cancel{false};
    std::optional<EmbeddingGemmaDownloadError> first;
    // Calls the downloader directly, because attempt() writes to the shared list of reports and
    // the second run uses it on the main thread at the same time.
    std::thread worker([&] {
        try {
            EmbeddingGemmaDownloader::run(
                false, [&] { return cancel.load(); },
                [&](const EmbeddingGemmaProgress& p) {
                    // Bytes have arrived, so the first run is certainly past its checks and holds
                    // the single place.
                    if (p.bytesDone > 0)
                        started = true;
                },
                environment);
        } catch (const EmbeddingGemmaDownloadError& e) {
            first = e;
        }
    });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }, 10000));
    const auto second = attempt(false);
    // Cancelled before the join, which would otherwise wait for the minute-long time-out. The
    // assertions come after the join, so a failing one cannot leave the thread running.
    cancel = true;
    worker.join();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind(), Kind::alreadyRunning);
    EXPECT_EQ(second->message(), QStringLiteral("A download is already running."));
    // The one request belongs to the first run; the second was turned away before it made any.
    EXPECT_EQ(server.requests(), 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind(), Kind::cancelled);

    // Once it ended, a run may start again.
    serveGenerated(text, text.bytes);
    // Shows that a cancelled run gives its place back.
    EXPECT_FALSE(attempt(false));
}

// Reads the process's resident memory from Linux's status file. A line such as "VmRSS:  12345 kB"
// loses its first six characters, is trimmed and split at the space, leaving 12345. The result is
// 0 where the file or the line is missing.
int64_t residentKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

TEST_F(DownloaderTest, BigBodyStreamsThroughLittleMemory)
{
    // 64 MiB, far above the limit checked at the end, so a body held in memory would stand out.
    const int64_t size = 64 << 20;
    text = {text.name, size, patternDigest(size), true, text.role};
    serveGenerated(text, size);
    // Taken after the digest is worked out and the answer set up, so their memory counts as part
    // of the baseline and not as growth.
    const int64_t before = residentKB();
    int64_t peak = before;
    onReport = [&](const EmbeddingGemmaProgress&) { peak = std::max(peak, residentKB()); };
    ASSERT_FALSE(attempt(false)) << dump(reports).toStdString();
    EXPECT_EQ(sizeOf(finalPath(text)), std::optional<int64_t>(size));
    // 8 × 1024 KB is 8 MiB, an eighth of the body.
    EXPECT_LT(peak - before, 8 * 1024) << "resident memory grew by " << (peak - before) << " KB";
}

} // namespace
} // namespace qm::test
