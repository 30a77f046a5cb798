// The llama-server client against the fake llama-server, on a clock that
// only moves when the client pauses or the test advances it.
#include "GemmaTestKit.h"
#include "LlamaServerEmbeddingClient.h"

#include <csignal>

#include <sys/socket.h>
#include <sys/wait.h>

using namespace qm;
using namespace qm::test;
using Client = LlamaServerEmbeddingClient;

namespace {

class LlamaServerEmbeddingClientTest : public ::testing::Test {
protected:
    void SetUp() override { home.install(); }

    // Passes the fixture's own clock, not home.clock, so advancing it affects only clients made
    // here.
    std::shared_ptr<Client> make() { return Client::create(fakeLlama("llama-server"), home.modelPath(), clock); }

    // The caller keeps the client, so it can still check the port or shut it down after the error.
    GemmaEmbeddingError failure(Client& c, const std::vector<QString>& texts)
    {
        try {
            c.embed(texts);
        } catch (const GemmaEmbeddingError& e) {
            return e;
        }
        ADD_FAILURE() << "no failure";
        return GemmaEmbeddingError::unavailable("none");
    }

    std::vector<float> one(Client& c, const QString& text)
    {
        const auto v = c.embed({text});
        return v.empty() ? std::vector<float>{} : v.front();
    }

    // Goes through every launch recorded during the test and gives each process up to ten seconds
    // of real time to end.
    void expectAllGone()
    {
        for (const Launch& l : launches(home.argvFile()))
            EXPECT_TRUE(waitGone(l.pid)) << "server " << l.pid << " still runs";
    }

    GemmaHome home;
    std::shared_ptr<FakeLlamaClock> clock = std::make_shared<FakeLlamaClock>();
};

} // namespace

TEST_F(LlamaServerEmbeddingClientTest, StartsOnceWithTwelveArgumentsAfterUnhealthyAnswers)
{
    home.setMode("unhealthy=3");
    auto c = make();
    EXPECT_EQ(c->port(), 0) << "creating starts nothing";
    // The first embed starts the server; until then the port is 0.
    const auto v = c->embed({"title: none | text: alpha beta", "task: search result | query: alpha"});
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].size(), 768u);
    // Fake time moves only through pauses and explicit advances, so three unhealthy answers must
    // have added at least three probe pauses. Other pauses may add more, hence the lower bound.
    EXPECT_GE(clock->elapsed(), 3 * Client::kProbePauseSeconds) << "a pause after each unhealthy answer";
    c->embed({"again"});
    const std::vector<Launch> runs = launches(home.argvFile());
    ASSERT_EQ(runs.size(), 1u);
    // The record covers both embed calls, so the single 200 at the end shows that the second call
    // neither started a server nor probed its health again.
    EXPECT_EQ(runs[0].health, QStringList({"503", "503", "503", "200"}));
    // The port is read from the live client, so this comparison has to come before shutdown()
    // resets it to 0.
    EXPECT_EQ(runs[0].args, QStringList({"-m", home.modelPath(), "--embeddings", "--host", "127.0.0.1", "--port",
                                         QString::number(c->port()), "--pooling", "mean", "-ngl", "99",
                                         "--log-disable"}));
    EXPECT_EQ(c->statusLine(), "llama-server helper on 127.0.0.1 (GPU offload when available).");
    c->shutdown();
    EXPECT_EQ(c->port(), 0);
    expectAllGone();
}

TEST_F(LlamaServerEmbeddingClientTest, EveryAnswerShapeGivesTheSameVector)
{
    // Holds the first shape's vector; later shapes must match it exactly, with no tolerance.
    std::vector<float> reference;
    for (const char* mode : {"shape=flat", "shape=data", "shape=list", "shape=nested", "shape=arrays",
                             "shape=data,chunked"}) {
        home.setMode(mode);
        // A new client each round starts a new server, which picks up the mode just set. The
        // client is released when the round ends.
        auto c = make();
        const std::vector<float> v = one(*c, "title: none | text: granite quarry");
        ASSERT_EQ(v.size(), 768u) << mode;
        if (reference.empty())
            reference = v;
        EXPECT_EQ(v, reference) << mode;
    }
    expectAllGone();
}

TEST_F(LlamaServerEmbeddingClientTest, BadAnswersFail)
{
    using Kind = GemmaEmbeddingError::Kind;
    // `start` is only a prefix, since the first message goes on to quote the answer it could not
    // read.
    struct Case {
        const char* mode;
        Kind kind;
        const char* start;
    } cases[] = {
        {"shape=nested2", Kind::badResponse, "Embedding helper returned unreadable output: {\"embedding\":[["},
        {"zero", Kind::badResponse, "Embedding helper returned unreadable output: zero vector"},
        {"dim=1024", Kind::dimension, "Embedding dimension 1024 does not match 768."},
        {"dim=512", Kind::dimension, "Embedding dimension 512 does not match 768."},
    };
    for (const Case& c : cases) {
        home.setMode(c.mode);
        auto client = make();
        const GemmaEmbeddingError e = failure(*client, {"words"});
        EXPECT_EQ(e.kind(), c.kind) << c.mode;
        EXPECT_TRUE(e.message().startsWith(c.start)) << c.mode << ": " << e.message().toStdString();
    }
    EXPECT_THROW(Client::parseEmbeddingJSON("\xff\xfe"), GemmaEmbeddingError);
    try {
        // 0xc3 opens a two-byte UTF-8 sequence but a quote follows it, so the text is malformed
        // inside otherwise well-formed JSON.
        Client::parseEmbeddingJSON("{\"x\":\"\xc3\"}");
    } catch (const GemmaEmbeddingError& e) {
        EXPECT_EQ(e.kind(), Kind::badResponse);
    }
}

TEST_F(LlamaServerEmbeddingClientTest, AFailingSecondTextGivesNoVectors)
{
    home.setMode("fail-after=1");
    auto c = make();
    // One good answer is not returned as a partial result: the error replaces the whole batch.
    const GemmaEmbeddingError e = failure(*c, {"first text", "second text"});
    EXPECT_EQ(e.kind(), GemmaEmbeddingError::Kind::badResponse);
}

TEST_F(LlamaServerEmbeddingClientTest, AnExitWhileStartingFailsAtOnce)
{
    home.setMode("exit-start");
    // With the default of 1 ms, pauses could use up the fake time before the real process has
    // exited. Waiting up to ten real seconds lets a pause end on the exit itself, without moving
    // the clock.
    clock->eventWaitMs = 10000; // the exit is an event that is coming
    auto c = make();
    const GemmaEmbeddingError e = failure(*c, {"text"});
    EXPECT_EQ(e.message(), "llama-server exited while starting");
    EXPECT_LT(clock->elapsed(), 5.0);
    expectAllGone();
}

TEST_F(LlamaServerEmbeddingClientTest, AMissedDeadlineLeavesNoProcess)
{
    home.setMode("never-healthy");
    auto c = make();
    const GemmaEmbeddingError e = failure(*c, {"text"});
    EXPECT_EQ(e.message(), "llama-server did not become ready in time");
    // The whole readiness wait passes in fake time, so the test does not sit through it in real
    // time.
    EXPECT_GE(clock->elapsed(), Client::kReadinessSeconds);
    EXPECT_EQ(c->port(), 0);
    ASSERT_EQ(launches(home.argvFile()).size(), 1u);
    // gone() looks once and does not wait, so the process must already have ended by now.
    EXPECT_TRUE(gone(launches(home.argvFile())[0].pid)) << "stopped before embed returned";
}

TEST_F(LlamaServerEmbeddingClientTest, AServerIgnoringTerminateIsKilledWithinTheBound)
{
    home.setMode("ignore-term");
    auto c = make();
    one(*c, "text");
    // Taken after the server is up, so that only the time spent in shutdown() is measured.
    const double before = clock->elapsed();
    c->shutdown();
    const int pid = launches(home.argvFile()).at(0).pid;
    EXPECT_TRUE(gone(pid)) << "reaped when shutdown returned";
    // Allows the grace period given to the terminate signal plus two seconds of slack.
    EXPECT_LE(clock->elapsed() - before, Client::kTerminateGraceSeconds + 2.0);
    c->shutdown(); // nothing left to stop
}

TEST_F(LlamaServerEmbeddingClientTest, TenIdleMinutesStopTheServerAndTheNextEmbedStartsAnother)
{
    auto c = make();
    one(*c, "text");
    const int firstPid = launches(home.argvFile()).at(0).pid;
    // Stops one minute short of the idle limit, and the embed that follows counts as use, so the
    // first server must survive.
    clock->advance(Client::kIdleSeconds - 60);
    one(*c, "still in use");
    EXPECT_FALSE(gone(firstPid));
    // The extra check interval takes the clock past the limit even for a watch that looks only
    // once per interval. advance() also wakes whoever is blocked in waitUntil().
    clock->advance(Client::kIdleSeconds + Client::kIdleCheckSeconds);
    EXPECT_TRUE(waitGone(firstPid)) << "the idle watch stops it";
    one(*c, "text");
    const std::vector<Launch> runs = launches(home.argvFile());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(portOf(runs[0]), portOf(runs[1]));
    c.reset();
    EXPECT_TRUE(waitGone(runs[1].pid)) << "releasing the client stops its server";
}

TEST_F(LlamaServerEmbeddingClientTest, AnotherListenerOnThePortIsRefusedAndANewPortTried)
{
    home.setMode("foreign-once=" + home.dir.file("foreign").toUtf8());
    auto c = make();
    EXPECT_EQ(one(*c, "text").size(), 768u);
    const std::vector<Launch> runs = launches(home.argvFile());
    // The first launch was refused and the second served the text, all within one embed call.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(portOf(runs[0]), portOf(runs[1]));
    EXPECT_EQ(c->port(), portOf(runs[1]));
    EXPECT_TRUE(gone(runs[0].pid));
    EXPECT_TRUE(ownsLoopbackListener(runs[1].pid, portOf(runs[1])));
    // Same port, different process: the check has to tie the listener to the given pid, not just
    // find the port in use.
    EXPECT_FALSE(ownsLoopbackListener(::getpid(), portOf(runs[1])));
}

// Run by the test below in a process of its own: starts a server, reports
// its pid on the descriptor named by QM_SERVER_PID_FD and waits to be killed.
TEST_F(LlamaServerEmbeddingClientTest, HoldsAServerUntilKilled)
{
    // An unset variable reads as 0, so an ordinary run of the suite skips this test.
    const int fd = qEnvironmentVariableIntValue("QM_SERVER_PID_FD");
    if (fd <= 0)
        GTEST_SKIP() << "only run as the parent of the test below";
    home.setMode(QByteArray());
    auto c = make();
    // Stays 0 if the server cannot be started, which the test below rejects.
    int pid = 0;
    try {
        c->embed({"text"});
        pid = launches(home.argvFile()).at(0).pid;
    } catch (...) {
    }
    [[maybe_unused]] const auto n = ::write(fd, &pid, sizeof pid);
    // Never returning keeps the destructors of the client and GemmaHome from running, so they
    // cannot be what stops the server.
    while (true)
        ::pause();
}

TEST_F(LlamaServerEmbeddingClientTest, TheServerDiesWithItsParent)
{
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const QByteArray fdText = QByteArray::number(report[1]);
    // Set before the fork so that the program started by execl inherits it. The pipe is made
    // without close-on-exec, so its descriptor number stays valid there too.
    ScopedEnv fdVar("QM_SERVER_PID_FD", fdText);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    // The child replaces itself at once instead of going on with a copy of the test process. If
    // that fails, _exit leaves without running the exit handlers inherited from the parent.
    if (parent == 0) {
        ::execl("/proc/self/exe", "qm_semantic_tests",
                "--gtest_filter=LlamaServerEmbeddingClientTest.HoldsAServerUntilKilled", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(report[1]);
    // With this process's write end closed, the read returns 0 instead of blocking once nobody
    // else holds the pipe open for writing.
    int serverPid = 0;
    ASSERT_EQ(::read(report[0], &serverPid, sizeof serverPid), ssize_t(sizeof serverPid));
    ::close(report[0]);
    ASSERT_GT(serverPid, 0);
    // Proves the server was alive before the kill, so its end can be put down to losing its
    // parent.
    EXPECT_FALSE(gone(serverPid));
    ::kill(parent, SIGKILL);
    ::waitpid(parent, nullptr, 0);
    // The server is not a child of this process, so waitpid cannot be used on it; waitGone watches
    // it by pid.
    EXPECT_TRUE(waitGone(serverPid));
}

TEST(LlamaServerFinalize, OnlyFullLengthVectorsPass)
{
    EXPECT_EQ(Client::finalize(std::vector<float>(768, 2.0f)).size(), 768u);
    // The values are all ones, so these vectors can be refused only for their length: empty, too
    // short, one too many, or far too long.
    for (size_t n : {0, 127, 769, 1024}) {
        EXPECT_THROW(Client::finalize(std::vector<float>(n, 1.0f)), GemmaEmbeddingError) << n;
    }
}
