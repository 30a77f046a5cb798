// Finding the llama program, the settings' status line, and the one-shot
// client against the fake llama-embedding.
#include "EmbeddingGemmaInference.h"
#include "EmbeddingGemmaStore.h"
#include "GemmaTestKit.h"
#include "LlamaEmbeddingCLIClient.h"
#include "LlamaServerEmbeddingClient.h"
#include "ReadmeLocation.h"

#include <cmath>

#include <sys/stat.h>

using namespace qm;
using namespace qm::test;
using Where = EmbeddingGemmaInference::BinaryLocations;

namespace {

// Each test gets its own GemmaHome, so placed programs and environment settings do not carry over
// to the next test.
class LlamaProgramsTest : public ::testing::Test {
protected:
    // A copy of a fake under `name` in `folder`, with the given mode bits.
    QString place(const QString& folder, const QString& name, const QString& fake, int mode = 0755)
    {
        EXPECT_TRUE(QDir().mkpath(home.dir.file(folder)));
        const QString path = home.dir.file(folder + "/" + name);
        // QFile::copy does not overwrite, so a test can use each folder and name pair only once.
        // It also copies the source's permissions, which is why the mode is set afterwards.
        EXPECT_TRUE(QFile::copy(fakeLlama(fake), path));
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    }

    GemmaHome home;
};

} // namespace

TEST_F(LlamaProgramsTest, ResolveBinaryTakesTheFirstUsableInOrder)
{
    const QString server = place("a", "llama-server", "llama-server");
    const QString embedding = place("a", "llama-embedding", "llama-embedding");
    // Mode 0644 has no execute bit: the file exists but cannot be run.
    const QString plain = place("a", "plain-file", "llama-embedding", 0644);
    const QString helperServer = place("Quillmarsh/Models/Helpers", "llama-server", "llama-server");
    // "first" holds only llama-embedding and "second" only llama-server, which tells two search
    // orders apart. Going folder by folder through {first, second} would give firstEmbedding;
    // going name by name gives secondServer.
    const QString firstEmbedding = place("first", "llama-embedding", "llama-embedding");
    const QString secondServer = place("second", "llama-server", "llama-server");
    const QString first = home.dir.file("first"), second = home.dir.file("second");

    // The braces of `where` give, in order, the server variable, the embedding variable, the
    // helpers folder and the tool folders. nullopt is a variable that is not set, QString() one
    // that is set but empty.
    struct Case {
        const char* what;
        Where where;
        std::optional<QString> found;
    } cases[] = {
        {"server variable", {server, embedding, {}, {}}, server},
        {"empty server variable skipped", {QString(), embedding, {}, {}}, embedding},
        {"non-executable skipped", {plain, embedding, {}, {}}, embedding},
        {"both unusable, then the helpers", {plain, QString(), home.helpers(), {}}, helperServer},
        {"helpers before the folders", {std::nullopt, std::nullopt, home.helpers(), {first}}, helperServer},
        {"each name in every folder first", {std::nullopt, std::nullopt, {}, {first, second}}, secondServer},
        {"llama-embedding when no server anywhere", {std::nullopt, std::nullopt, {}, {first}}, firstEmbedding},
        {"nothing", {std::nullopt, std::nullopt, home.dir.file("none"), {home.dir.file("none")}}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EmbeddingGemmaInference::resolveBinary(c.where), c.found) << c.what;
}

// The program is a copy of the fake llama-embedding under the other name, and a server client is
// still expected. So neither the variable used nor the program's content picks the client.
TEST_F(LlamaProgramsTest, ClientKindFollowsTheFileName)
{
    // The embedding variable naming a program called llama-server.
    const QString server = place("x", "llama-server", "llama-embedding");
    // This local is destroyed before the fixture's `home`, so the variable first returns to the
    // unset state GemmaHome gave it, and then to its value from before the test.
    ScopedEnv v("QUILLMARSH_LLAMA_EMBEDDING", server.toUtf8());
    home.install();
    const std::shared_ptr<GemmaEmbeddingClient> c = EmbeddingGemmaInference::client();
    ASSERT_TRUE(c);
    EXPECT_TRUE(std::dynamic_pointer_cast<LlamaServerEmbeddingClient>(c));
    // Comparing shared pointers compares addresses, so this asks for the very same client object.
    EXPECT_EQ(EmbeddingGemmaInference::client(), c) << "cached while ready";
    EXPECT_TRUE(std::dynamic_pointer_cast<LlamaEmbeddingCLIClient>(
        EmbeddingGemmaInference::makeClient(place("x", "llama-embedding", "llama-embedding"), home.modelPath())));
    // Shutting down first makes the next client() call decide afresh, now without a model file.
    EmbeddingGemmaInference::shutdown();

    ASSERT_TRUE(QFile::remove(home.modelPath()));
    EXPECT_FALSE(EmbeddingGemmaInference::client()) << "no model";
}

// The three states build on each other: no program, a program without a model, then both. The
// model must stay absent until install().
TEST_F(LlamaProgramsTest, StatusLineSaysWhatIsMissing)
{
    const Where nothing{std::nullopt, std::nullopt, home.helpers(), {"/nowhere/a", "/nowhere/b"}};
    EXPECT_EQ(EmbeddingGemmaInference::statusLine(nothing),
              "Install llama.cpp so `llama-server` (preferred) or `llama-embedding` is in " + home.helpers()
                  + ", /nowhere/a, /nowhere/b, or set QUILLMARSH_LLAMA_SERVER / QUILLMARSH_LLAMA_EMBEDDING. "
                    "See \"The optional model and llama.cpp\" in " + ReadmeLocation::path() + ".");
    // The search is case-sensitive and covers the whole line, including the folder and readme
    // paths in it.
    EXPECT_FALSE(EmbeddingGemmaInference::statusLine(nothing).contains("PATH"));
    const Where found{fakeLlama("llama-server"), std::nullopt, {}, {}};
    EXPECT_EQ(EmbeddingGemmaInference::statusLine(found), "Found llama-server; download the text model to use it.");
    home.install();
    // install() makes a sparse file of the manifest's size with no real model data, and that is
    // enough for the ready line.
    EXPECT_EQ(EmbeddingGemmaInference::statusLine(found), "Ready via llama-server (text embeddings).");
}

namespace {

// `home` belongs to the base class and is therefore built before `client`, whose initializer needs
// its model path. The client is constructed before SetUp installs the model, so it has to accept a
// path where no file exists yet.
class LlamaEmbeddingCLIClientTest : public LlamaProgramsTest {
protected:
    void SetUp() override { home.install(); }
    LlamaEmbeddingCLIClient client{fakeLlama("llama-embedding"), home.modelPath()};

    // The error `embed` throws for the texts.
    GemmaEmbeddingError failure(const std::vector<QString>& texts)
    {
        try {
            client.embed(texts);
        } catch (const GemmaEmbeddingError& e) {
            return e;
        }
        // The ASSERT macros need a void function, so a missing exception is recorded here and a
        // placeholder error returned.
        ADD_FAILURE() << "no failure";
        return GemmaEmbeddingError::unavailable("none");
    }
};

// Reads b up to the length of a, so b must be at least as long. Summing in double keeps rounding
// well under the 1e-5 tolerance of the callers.
double dot(const std::vector<float>& a, const std::vector<float>& b)
{
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i)
        s += double(a[i]) * b[i];
    return s;
}

} // namespace

TEST_F(LlamaEmbeddingCLIClientTest, RunsTheToolWithItsFifteenArgumentsAndReadsTheArray)
{
    // The fake takes its mode from the environment, so it has to be set before the embed call that
    // starts the process.
    home.setMode("logs");
    const std::vector<std::vector<float>> v =
        client.embed({"title: none | text: red fox", "title: none | text: blue whale"});
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].size(), 768u);
    // A vector's dot product with itself is its squared length, so 1 means unit length. The 0
    // below shows that the two texts did not get the same vector.
    EXPECT_NEAR(dot(v[0], v[0]), 1.0, 1e-5);
    EXPECT_NEAR(dot(v[0], v[1]), 0.0, 1e-5);
    const std::vector<Launch> runs = launches(home.argvFile());
    // Two texts but one launch: they travel joined by the separator in the single -p argument.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args,
              QStringList({"-m", home.modelPath(), "--pooling", "mean", "--embd-normalize", "2",
                           "--embd-output-format", "array", "--embd-separator", "<#embSep#>", "--log-disable", "-ngl",
                           "99", "-p", "title: none | text: red fox<#embSep#>title: none | text: blue whale"}));
    EXPECT_TRUE(client.isReady());
    EXPECT_EQ(client.statusLine(), "llama-embedding one-shot CLI (loads the model each call).");
}

TEST_F(LlamaEmbeddingCLIClientTest, FailuresCarryTheirMessages)
{
    using Kind = GemmaEmbeddingError::Kind;
    // `texts` is how many copies of one text are sent. The first row needs two, so that one vector
    // coming back is too few.
    struct Case {
        const char* mode;
        size_t texts;
        Kind kind;
        const char* message;
    } cases[] = {
        {"one-short", 2, Kind::badResponse, "Embedding helper returned unreadable output: expected 2 vectors, got 1"},
        {"dim=1024", 1, Kind::dimension, "Embedding dimension 1024 does not match 768."},
        {"zero", 1, Kind::badResponse, "Embedding helper returned unreadable output: zero vector"},
        {"fail-silent", 1, Kind::processFailed, "llama-embedding exited 1"},
        {"fail-stderr", 1, Kind::processFailed, "failed to load model"},
    };
    // One client serves all rows, because each embed call starts a new process that sees the mode
    // set just before.
    for (const Case& c : cases) {
        home.setMode(c.mode);
        const GemmaEmbeddingError e = failure(std::vector<QString>(c.texts, QStringLiteral("some words")));
        EXPECT_EQ(e.kind(), c.kind) << c.mode;
        EXPECT_EQ(e.message(), c.message) << c.mode;
    }
    // The comma operator finishes setMode before failure() runs.
    const GemmaEmbeddingError d = (home.setMode("dim=1024"), failure({"x"}));
    EXPECT_EQ(d.received(), 1024);
    EXPECT_EQ(d.expected(), 768);

    // The client was usable until now, so the missing file has to be noticed at the call and not
    // only at construction.
    ASSERT_TRUE(QFile::remove(home.modelPath()));
    EXPECT_EQ(failure({"x"}).message(), "llama-embedding or GGUF missing");
}

TEST(LlamaEmbeddingOutput, ArrayIsFoundBetweenTheFirstAndLastBracket)
{
    // 767 repeats of "0.5," and a last 0.5 make 768 values without a trailing comma.
    const QByteArray v = "[" + QByteArray("0.5,").repeated(767) + "0.5]";
    EXPECT_EQ(LlamaEmbeddingCLIClient::parseOutput("loading...\n[" + v + "]\nbye\n", 1).size(), 1u);
    // The bad inputs are text without brackets, brackets in the wrong order, a number beside an
    // array, a string in place of a number, and a 0xff byte, which valid UTF-8 never contains.
    for (const QByteArray& bad : {QByteArray("no array"), QByteArray("] before ["), QByteArray("[1,[2]]"),
                                  QByteArray("[\"a\"]"), QByteArray("\xff[[1]]")}) {
        EXPECT_THROW(LlamaEmbeddingCLIClient::parseOutput(bad, 1), GemmaEmbeddingError) << bad.constData();
    }
}
