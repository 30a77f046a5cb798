// The optional model's prompts, its backend over the fake server, and how a
// registration refresh follows readiness and preference.
#include "Defaults.h"
#include "EmbeddingBackends.h"
#include "EmbeddingGemmaBackend.h"
#include "EmbeddingGemmaRuntime.h"
#include "EmbeddingGemmaStore.h"
#include "FakeBackend.h"
#include "GemmaTestKit.h"
#include "WordVectorBackend.h"

using namespace qm;
using namespace qm::test;

// Each row pairs what the prompt builder gave with the exact string wanted. Input is trimmed
// first; text that already carries a prompt of its own then passes through unwrapped, and a title
// given beside it is dropped. A blank title counts as none, and blank text still yields a full
// prompt with nothing after the last colon.
TEST(EmbeddingGemmaPrompts, QueryAndDocumentPrompts)
{
    struct Case {
        QString got;
        QString want;
    } cases[] = {
        {EmbeddingGemmaPrompts::query("  red fox \n"), "task: search result | query: red fox"},
        {EmbeddingGemmaPrompts::query(" task: clustering | query: x "), "task: clustering | query: x"},
        {EmbeddingGemmaPrompts::query("   "), "task: search result | query: "},
        {EmbeddingGemmaPrompts::document(" notes \t"), "title: none | text: notes"},
        {EmbeddingGemmaPrompts::document("notes", QString("   ")), "title: none | text: notes"},
        {EmbeddingGemmaPrompts::document("notes", QString(" Budget ")), "title: Budget | text: notes"},
        {EmbeddingGemmaPrompts::document(" title: mine | text: a ", QString("ignored")), "title: mine | text: a"},
        {EmbeddingGemmaPrompts::document("task: own"), "task: own"},
        {EmbeddingGemmaPrompts::document(""), "title: none | text: "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

namespace {

// The backend registry and the word-vector factory are process-wide, so the fixture resets both
// before and after each test. Every test starts with the model file installed, the fake server
// reachable and the licence accepted, then takes away or adds what it is about.
class EmbeddingGemmaRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EmbeddingBackends::resetForTesting();
        // The lambda holds its own shared pointer and returns the same fake each time, so
        // comparing ids is enough to recognise the built-in.
        WordVectorBackend::setFactory([b = builtIn] { return b; });
        home.install();
        home.useServer();
        defaults.set("embeddingGemmaLicenseAccepted", true);
    }
    void TearDown() override
    {
        EmbeddingBackends::resetForTesting();
        // Clearing the factory drops the captured fake, which would otherwise outlive this test
        // and turn up in the next.
        WordVectorBackend::setFactory({});
    }
    QString current() const
    {
        const auto c = EmbeddingBackends::current();
        return c ? c->id() : QStringLiteral("(none)");
    }
    bool registered() const
    {
        for (const auto& b : EmbeddingBackends::available()) {
            if (b->id() == EmbeddingGemmaBackend::kID)
                return true;
        }
        return false;
    }
    // Counts the logged launches whose process still exists. A server that was started and has
    // since ended stays in the log but adds nothing here.
    int runningServers() const
    {
        int n = 0;
        for (const Launch& l : launches(home.argvFile()))
            n += gone(l.pid) ? 0 : 1;
        return n;
    }

    GemmaHome home;
    TempDir settings;
    // Built from the folder declared just above, so the two members must keep this order.
    Defaults defaults{settings.file("q.conf")};
    std::shared_ptr<EmbeddingBackend> builtIn = fake(WordVectorBackend::builtInID());
    const QString builtInID = WordVectorBackend::builtInID();
};

} // namespace

TEST_F(EmbeddingGemmaRuntimeTest, ReadyAndPreferredMakesTheOptionalCurrent)
{
    defaults.set("preferEmbeddingGemma", true);
    EmbeddingGemmaRuntime::refreshRegistration(defaults);
    EXPECT_EQ(current(), EmbeddingGemmaBackend::kID);

    // Its vectors come from the server, documents and queries prompted.
    const auto backend = EmbeddingBackends::current();
    const auto doc = backend->embed("zebra crossing");
    const auto query = backend->embedQuery("zebra");
    ASSERT_TRUE(doc && query);
    double d = 0;
    // For unit vectors this sum is the cosine. Two equally weighted words give components of 1/√2,
    // the single query word gives 1, so one shared word comes to about 0.7071.
    for (size_t i = 0; i < doc->size(); ++i)
        d += double((*doc)[i]) * (*query)[i];
    EXPECT_NEAR(d, std::sqrt(0.5), 1e-4) << "shares one of two words";
    const std::vector<Launch> runs = launches(home.argvFile());
    // Two embeddings, one launch: the second request reuses the running server.
    EXPECT_EQ(runs.size(), 1u);

    EXPECT_TRUE(backend->details().startsWith("Optional user download from ggml-org/embeddinggemma-2-GGUF @ bfcd2987. "
                                              "Text model 309.9 MB; media projector optional"))
        << backend->details().toStdString();
    EXPECT_TRUE(backend->details().contains("Ready via llama-server (text embeddings). License: see model card "
                                            "(Apache-2.0 claim + Gemma terms). Not for redistribution."));
    EXPECT_FALSE(backend->details().contains("Media projector is on disk"));
    // The same backend object is asked again after the install, which shows that the details text
    // is put together on each call and not stored.
    home.install(EmbeddingGemmaManifest::mediaProjector());
    EXPECT_TRUE(backend->details().endsWith(" Media projector is on disk (multimodal path not wired yet)."));
}

TEST_F(EmbeddingGemmaRuntimeTest, PreferenceOffKeepsOrPutsBackTheBuiltIn)
{
    // The preference has not been set yet, so this also covers its default: the model is
    // registered but not chosen.
    EmbeddingGemmaRuntime::refreshRegistration(defaults);
    EXPECT_TRUE(registered());
    EXPECT_EQ(current(), builtInID);

    defaults.set("preferEmbeddingGemma", true);
    EmbeddingGemmaRuntime::refreshRegistration(defaults);
    ASSERT_EQ(current(), EmbeddingGemmaBackend::kID);
    defaults.set("preferEmbeddingGemma", false);
    EmbeddingGemmaRuntime::refreshRegistration(defaults);
    EXPECT_EQ(current(), builtInID);

    // Another backend the user chose is left alone.
    EmbeddingBackends::registerBackend(fake("other"));
    // The preference is still off here. Switching back to the built-in applies when the optional
    // model is current, not to any other choice.
    EmbeddingBackends::setChosenID(QStringLiteral("other"));
    EmbeddingGemmaRuntime::refreshRegistration(defaults);
    EXPECT_EQ(current(), "other");
}

TEST_F(EmbeddingGemmaRuntimeTest, UninstalledWhileCurrentStopsTheServerAndStaysRegistered)
{
    defaults.set("preferEmbeddingGemma", true);
    EmbeddingGemmaRuntime::refreshRegistration(defaults);
    // A server is launched by the first embedding, so without this call there would be nothing
    // running to stop.
    ASSERT_TRUE(EmbeddingBackends::current()->embedQuery("words"));
    ASSERT_EQ(runningServers(), 1);

    EmbeddingGemmaStore::uninstall();
    EmbeddingGemmaRuntime::refreshRegistration(defaults);
    EXPECT_EQ(current(), builtInID);
    EXPECT_TRUE(registered());
    EXPECT_EQ(runningServers(), 0) << "stopped by the refresh";
    // Goes to the shared backend directly, past the registry, as a caller still holding it could.
    EXPECT_FALSE(EmbeddingGemmaBackend::shared()->embedQuery("words")) << "asked anyway: no vector";
}

TEST_F(EmbeddingGemmaRuntimeTest, NoProgramMeansNotReadyAndNothingChosen)
{
    // Consent is in place from SetUp, so the program is the one thing lacking. The second half
    // swaps that round: the program is back and consent is withdrawn.
    qunsetenv("QUILLMARSH_LLAMA_SERVER");
    defaults.set("preferEmbeddingGemma", true);
    EmbeddingGemmaRuntime::refreshRegistration(defaults);
    EXPECT_FALSE(registered());
    EXPECT_EQ(current(), builtInID);

    defaults.set("embeddingGemmaLicenseAccepted", false);
    home.useServer();
    EmbeddingGemmaRuntime::refreshRegistration(defaults);
    EXPECT_FALSE(registered()) << "no consent";
}

TEST_F(EmbeddingGemmaRuntimeTest, AClientErrorIsAnAbsentVector)
{
    home.setMode("zero");
    EXPECT_FALSE(EmbeddingGemmaBackend::shared()->embed("anything"));
    home.setMode("exit-start");
    // The first call may have left a server running in the earlier mode. Shutting it down forces a
    // new launch, which is where this mode fails.
    EmbeddingGemmaInference::shutdown();
    EXPECT_FALSE(EmbeddingGemmaBackend::shared()->embedQuery("anything"));
}
