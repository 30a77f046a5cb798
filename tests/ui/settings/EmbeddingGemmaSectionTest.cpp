// The optional model's section driving the real download against a loopback
// server on small stand-in files: acceptance, progress to "Ready", cancel,
// a wrong checksum, and "Verify / Repair Download" finding a damaged file of
// the right size.
#include "DownloadServer.h"
#include "GemmaTestKit.h"
#include "SearchPanesFixture.h"

#include "EmbeddingGemmaSettingsSection.h"
#include "EmbeddingGemmaStore.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace qm::test {
namespace {

using File = EmbeddingGemmaManifest::File;
// Runs the model's settings section end to end: buttons are clicked or startDownload is called,
// and the widgets, the progress values and the files on disk are compared. SetUp prepares the
// server address and the download environment, and section() builds the widget from them on first
// use, so a test arranges its files and server answers before it starts a download. Each state
// change with progress is added to seen, which lets a test look back at phases that have passed.
// Downloads run while turnUntil turns the event loop.
constexpr int64_t kBlock = EmbeddingGemmaDownloader::kBufferBytes;

QByteArray pathOf(const QString& name)
{
    return (QLatin1Char('/') + EmbeddingGemmaManifest::repository + QStringLiteral("/resolve/")
            + EmbeddingGemmaManifest::revision + QLatin1Char('/') + name)
        .toUtf8();
}

class GemmaSectionTest : public SearchPanesFixture {
protected:
    void SetUp() override
    {
        SearchPanesFixture::SetUp();
        defaults.set("embeddingGemmaBaseURL", server.baseURL());
        // The manifest is put together from the members when it is asked for, so a test can still
        // change text, such as its checksum, after SetUp.
        environment.files = [this](bool media) {
            EmbeddingGemmaDownloader::Manifest out{text};
            if (media)
                out.push_back(projector);
            return out;
        };
        // Reports 2^40 bytes free for whatever folder is asked about, so the outcome does not
        // depend on the disk the tests run on.
        environment.freeBytes = [](const QString&) { return std::optional<int64_t>(int64_t(1) << 40); };
        // Long enough that the answer which stalls on purpose is ended by the test's cancel and
        // not by a timeout.
        environment.transferTimeout = std::chrono::milliseconds(60'000);
    }
    void TearDown() override
    {
        // Looks at the pointer, because section() would build a widget just to tear it down. The
        // run has to end and the section has to go before the base class takes down the
        // application it was built on.
        if (section_) {
            EXPECT_TRUE(turnUntil([&] { return !section_->running(); }));
            section_.reset();
        }
        SearchPanesFixture::TearDown();
    }
    EmbeddingGemmaSettingsSection& section()
    {
        if (!section_) {
            section_ = std::make_unique<EmbeddingGemmaSettingsSection>(app());
            section_->setDownloadEnvironment(environment);
            // Copies the progress at each signal. A test that read progress() afterwards would see
            // just the last phase.
            QObject::connect(section_.get(), &EmbeddingGemmaSettingsSection::stateChanged, [this] {
                if (section_->progress())
                    seen.push_back(*section_->progress());
            });
        }
        return *section_;
    }
    template <class W>
    W* find(const char* name)
    {
        auto* w = section().findChild<W*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    void accept()
    {
        // click() toggles, so clicking a box that is already checked would withdraw the
        // acceptance.
        auto* box = find<QCheckBox>("acceptLicense");
        if (!box->isChecked())
            box->click();
    }
    void serve(int64_t size, std::optional<int64_t> stallAfter = {})
    {
        // Answers for the text model alone. With stallAfter set, the server stops sending after
        // that many bytes and the run stays open.
        Answer a;
        a.generated = size;
        a.stallAfter = stallAfter;
        server.answer(pathOf(text.name), a);
    }
    bool runToTheEnd()
    {
        return turnUntil([&] { return !section().running(); });
    }
    QString finalPath() const { return home.modelFolder() + QLatin1Char('/') + text.name; }

    GemmaHome home;
    DownloadServer server;
    // Six buffers long, so progress can be caught between nothing and the whole. The digest is
    // that of the same number of pattern bytes the server generates.
    File text{EmbeddingGemmaManifest::textModel().name, 6 * kBlock, patternDigest(6 * kBlock), true,
              EmbeddingGemmaManifest::textModel().role};
    File projector{EmbeddingGemmaManifest::mediaProjector().name, kBlock, patternDigest(kBlock), false,
                   EmbeddingGemmaManifest::mediaProjector().role};
    EmbeddingGemmaDownloader::Environment environment;
    std::vector<EmbeddingGemmaProgress> seen;
    std::unique_ptr<EmbeddingGemmaSettingsSection> section_;
};

TEST_F(GemmaSectionTest, AcceptingTheNoticeEnablesTheDownload)
{
    auto* download = find<QPushButton>("download");
    EXPECT_EQ(download->text(), "Download Text Model…");
    EXPECT_FALSE(download->isEnabled());
    EXPECT_FALSE(find<QPushButton>("uninstall")->isEnabled());
    EXPECT_EQ(find<QLabel>("textModelStatus")->text(), "Not installed");
    accept();
    EXPECT_TRUE(download->isEnabled());
    EXPECT_EQ(defaults.boolean("embeddingGemmaLicenseAccepted"), true);
    // Without a helper program the model is never ready, so it cannot be preferred.
    EXPECT_FALSE(find<QCheckBox>("preferGemma")->isEnabled());
}

TEST_F(GemmaSectionTest, ProgressMovesToReadyAndTheFileIsInstalled)
{
    serve(text.bytes);
    accept();
    find<QPushButton>("download")->click();
    EXPECT_TRUE(section().running());
    // The section is not shown in these tests, so isVisible() would be false for both buttons.
    // isVisibleTo() tells whether each would appear if the section did.
    EXPECT_TRUE(find<QPushButton>("cancelDownload")->isVisibleTo(&section()));
    EXPECT_FALSE(find<QPushButton>("download")->isVisibleTo(&section()));
    EXPECT_FALSE(find<QCheckBox>("includeMedia")->isEnabled());
    ASSERT_TRUE(runToTheEnd());
    EXPECT_FALSE(section().error()) << section().error()->toStdString();
    // Needs one report strictly between zero and the total; a jump from nothing to complete would
    // not pass.
    const bool partway = std::any_of(seen.begin(), seen.end(), [&](const EmbeddingGemmaProgress& p) {
        return p.phase == "Downloading " + text.name && p.bytesDone > 0 && p.bytesDone < p.bytesTotal;
    });
    EXPECT_TRUE(partway);
    EXPECT_EQ(*section().progress(), (EmbeddingGemmaProgress{"Ready", text.bytes, text.bytes}));
    EXPECT_EQ(find<QLabel>("downloadPhase")->text(), "Ready");
    EXPECT_TRUE(find<QLabel>("textModelStatus")->text().startsWith("Installed ("));
    EXPECT_EQ(find<QPushButton>("download")->text(), "Verify / Repair Download");
    EXPECT_TRUE(find<QPushButton>("uninstall")->isEnabled());
    EXPECT_EQ(EmbeddingGemmaStore::sha256(finalPath()), text.sha256);
}

TEST_F(GemmaSectionTest, CancelShowsCancelledThenTheRunsFailure)
{
    // Two of the six blocks arrive and then the server stalls, so the run cannot finish before the
    // cancel.
    serve(text.bytes, 2 * kBlock);
    accept();
    section().startDownload();
    ASSERT_TRUE(turnUntil([&] { return section().progress() && section().progress()->bytesDone >= kBlock; }));
    // Read before the click, because the cancelled progress must keep the byte count reached so
    // far.
    const int64_t reached = section().progress()->bytesDone;
    find<QPushButton>("cancelDownload")->click();
    // The click alone ends running() and sets the phase. The run's own failure arrives later
    // through the event loop, which is why there is no error yet.
    EXPECT_FALSE(section().running());
    EXPECT_EQ(*section().progress(), (EmbeddingGemmaProgress{"Cancelled", reached, text.bytes}));
    EXPECT_EQ(find<QLabel>("downloadPhase")->text(), "Cancelled");
    EXPECT_FALSE(section().error());
    ASSERT_TRUE(turnUntil([&] { return section().error().has_value(); }));
    EXPECT_EQ(*section().error(), "Download cancelled.");
    EXPECT_EQ(find<QLabel>("downloadError")->text(), "Download cancelled.");
    // The late failure adds its message but must not replace the phase.
    EXPECT_EQ(section().progress()->phase, "Cancelled");
    EXPECT_FALSE(QFileInfo::exists(finalPath()));
}

TEST_F(GemmaSectionTest, AWrongChecksumRemovesTheFileWithItsMessage)
{
    // The digest of one byte less: the size still matches what is served, so the checksum is the
    // one thing that can fail.
    text.sha256 = patternDigest(text.bytes - 1);
    serve(text.bytes);
    accept();
    section().startDownload();
    ASSERT_TRUE(runToTheEnd());
    ASSERT_TRUE(section().error());
    EXPECT_EQ(*section().error(), "Checksum failed for " + text.name + ". The file was removed; try again.");
    EXPECT_FALSE(QFileInfo::exists(finalPath()));
    EXPECT_FALSE(QFileInfo::exists(finalPath() + ".partial"));
    EXPECT_EQ(find<QLabel>("textModelStatus")->text(), "Not installed");
}

TEST_F(GemmaSectionTest, VerifyFindsADamagedFileOfTheRightSizeAndFetchesItAgain)
{
    ASSERT_TRUE(QDir().mkpath(home.modelFolder()));
    // Same length as the real file but other content. The status below still reads as installed,
    // so that label does not vouch for the checksum.
    writeFile(finalPath(), QByteArray(qsizetype(text.bytes), 'x'));
    serve(text.bytes);
    accept();
    EXPECT_TRUE(find<QLabel>("textModelStatus")->text().startsWith("Installed ("));
    auto* verify = find<QPushButton>("download");
    EXPECT_EQ(verify->text(), "Verify / Repair Download");
    verify->click();
    ASSERT_TRUE(runToTheEnd());
    EXPECT_FALSE(section().error());
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(),
                             [](const EmbeddingGemmaProgress& p) { return p.phase == "Already installed"; }));
    EXPECT_EQ(section().progress()->phase, "Ready");
    // One request shows that the damaged file was fetched again, and the hash below that the new
    // content replaced it.
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(EmbeddingGemmaStore::sha256(finalPath()), text.sha256);

    // Now sound: proven again, and left alone.
    verify->click();
    // The second run ends without another request: the count stays at 1.
    ASSERT_TRUE(runToTheEnd());
    EXPECT_EQ(section().progress()->phase, "Already installed");
    EXPECT_EQ(server.requests(), 1);
}

} // namespace
} // namespace qm::test
