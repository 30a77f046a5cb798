// quillmarsh model: the optional model's status, download and removal from
// the terminal, with a private home and a local server standing in for the
// model-hosting site.
#include "DownloadServer.h"
#include "RunCommand.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Runs the real command line through its `model` actions and checks exit codes, output text and
// what is left on disk. Each test builds its own fixture, so `home` starts empty and no model file
// carries over from another test. The tests place files under `modelFolder()` themselves and then
// ask the program about them. Exit code 2 stands for a usage error, 1 for a refused download and 0
// for success, also when there was nothing to do.
class ModelCommandTest : public ::testing::Test {
protected:
    CommandResult quillmarsh(const QStringList& args)
    {
        QProcessEnvironment env;
        // No helper of the machine's may show up in the status.
        env.insert("QUILLMARSH_LLAMA_SERVER", "");
        env.insert("QUILLMARSH_LLAMA_EMBEDDING", "");
        return runQuillmarsh(home.path(), args, env);
    }
    // Has to match the path the program derives from its home: the status test compares it with
    // the printed "Folder:" line, and the other tests look here for files made or removed.
    QString modelFolder() const { return home.path() + "/.local/share/Quillmarsh/Models/EmbeddingGemma-2"; }

    TempDir home;
};

TEST_F(ModelCommandTest, HelpAndUsageErrors)
{
    // Help counts as success and goes to standard output, whichever of the three ways it is asked
    // for; the usage errors below go to standard error.
    for (const QStringList& args : {QStringList{"model", "--help"}, QStringList{"help", "model"},
                                    QStringList{"model", "download", "--help"}}) {
        const CommandResult r = quillmarsh(args);
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.startsWith("usage: quillmarsh model status | download [--media] | remove"))
            << r.out.toStdString();
    }
    struct Case {
        QStringList args;
        // Only the beginning of the expected message, so the first case can stop in the middle of
        // its usage text. In the last case "--" ends the options, so "--media" is read as an
        // action and reported as an unknown one.
        QString text;
    } cases[] = {
        {{"model"}, "quillmarsh model: say status, download or remove (usage: quillmarsh model"},
        {{"model", "fetch"}, "quillmarsh model: unknown action \"fetch\""},
        {{"model", "status", "now"}, "quillmarsh model: unexpected argument \"now\""},
        {{"model", "remove", "--media"}, "quillmarsh model: --media goes with download"},
        {{"model", "download", "--fast"}, "quillmarsh model: unknown option \"--fast\""},
        {{"model", "--", "--media"}, "quillmarsh model: unknown action \"--media\""},
    };
    for (const Case& c : cases) {
        const CommandResult r = quillmarsh(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(c.text)) << r.err.toStdString();
        // One newline means one line of error: the message is not followed by the whole help text.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
}

TEST_F(ModelCommandTest, StatusSaysWhatIsThereAndHowToInstall)
{
    // Has to run before the folder is made further down, since it covers the state with nothing
    // installed and shows that asking for the status creates nothing.
    const CommandResult none = quillmarsh({"model", "status"});
    ASSERT_EQ(none.code, 0) << none.err.toStdString();
    EXPECT_TRUE(none.out.startsWith("Text model: Not installed\nMedia projector: Not installed\n"
                                    "Ready for meaning search: no\nInference helper: Install llama.cpp"))
        << none.out.toStdString();
    EXPECT_TRUE(none.out.contains("\nFolder: " + modelFolder() + "\n")) << none.out.toStdString();
    EXPECT_FALSE(QDir(modelFolder()).exists()) << "status makes no folder";

    // This build refuses every download (no checksums): the status says how
    // to place the file by hand instead, and the README it points at exists.
    const CommandResult consented = quillmarsh({"-embeddingGemmaLicenseAccepted", "YES", "model", "status"});
    // Consent alone changes nothing here: with and without the accepted license the output must
    // give the same advice.
    for (const CommandResult& r : {none, consented}) {
        const QString out = r.out;
        EXPECT_FALSE(out.contains("model download")) << out.toStdString();
        EXPECT_TRUE(out.contains("\nThis build cannot download the model (it carries no checksum of its files). To "
                                 "install it by hand, put embeddinggemma-2-Q8_0.gguf in the folder above, give "
                                 "-embeddingGemmaLicenseAccepted YES -preferEmbeddingGemma YES"))
            << out.toStdString();
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
            if (!line.contains("The optional model and llama.cpp"))
                continue;
            // Takes what follows the last `" in ` and drops the final character, so a line ending
            // in `llama.cpp" in /a/README.md.` gives `/a/README.md`. Without that separator the
            // whole line would be taken as a path and the check would fail.
            const QString readme = line.section("\" in ", -1).chopped(1);
            EXPECT_TRUE(QFileInfo(readme).isFile()) << line.toStdString();
        }
        // Also keeps the loop above from passing without having checked a single line.
        EXPECT_EQ(out.count("The optional model and llama.cpp"), 2) << "the helper's line and the last line";
    }

    // An installed text model (by size) and a short projector.
    ASSERT_TRUE(QDir().mkpath(modelFolder()));
    QFile text(modelFolder() + "/embeddinggemma-2-Q8_0.gguf");
    // Sets the length without writing any data, so the test needs no real model. The 309,855,456
    // bytes are shown in decimal units as 309.9 MB, and the 1500 bytes of the projector below
    // round up to 2 KB.
    ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.resize(309'855'456));
    text.close();
    writeFile(modelFolder() + "/mmproj-embeddinggemma-2-Q8_0.gguf", QByteArray(1500, 'p'));
    const CommandResult some = quillmarsh({"model", "status"});
    EXPECT_TRUE(some.out.startsWith("Text model: Installed (309.9 MB)\nMedia projector: Incomplete (2 KB)\n"))
        << some.out.toStdString();
    // The advice depends on the text model alone; the incomplete projector does not bring it back.
    EXPECT_FALSE(some.out.contains("To install it")) << some.out.toStdString();
}

TEST_F(ModelCommandTest, DownloadRefusesWithoutRealChecksums)
{
    DownloadServer server;
    const QStringList settings{"-embeddingGemmaBaseURL", server.baseURL()};
    // Neither condition for a download is met here, yet only the license is reported: it is
    // checked before the checksum.
    const CommandResult refused = quillmarsh(settings + QStringList{"model", "download"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "Accept the EmbeddingGemma license notice before downloading.\n");

    const CommandResult unpinned =
        quillmarsh(settings + QStringList{"-embeddingGemmaLicenseAccepted", "YES", "model", "download", "--media"});
    EXPECT_EQ(unpinned.code, 1);
    // The comparison is exact, so although `--media` asks for a second file, the refusal ends at
    // the first one.
    EXPECT_EQ(unpinned.err,
              "No checksum is pinned for embeddinggemma-2-Q8_0.gguf in this build; the download is refused.\n");
    // Counts over both runs: each refusal comes before the server is contacted.
    EXPECT_EQ(server.requests(), 0);
    EXPECT_FALSE(QDir(modelFolder()).exists());
}

TEST_F(ModelCommandTest, RemoveDeletesTheFolder)
{
    // Removing what was never there succeeds with the usual message, so the command can be
    // repeated.
    const CommandResult nothing = quillmarsh({"model", "remove"});
    EXPECT_EQ(nothing.code, 0) << nothing.err.toStdString();
    EXPECT_EQ(nothing.out, "The downloaded model files are removed.\n");

    // A partial file alone is enough: removal takes the folder with whatever is in it, not just
    // finished models.
    writeFile(modelFolder() + "/embeddinggemma-2-Q8_0.gguf.partial", QByteArray("part"));
    const CommandResult removed = quillmarsh({"model", "remove"});
    EXPECT_EQ(removed.code, 0) << removed.err.toStdString();
    EXPECT_FALSE(QDir(modelFolder()).exists());
    EXPECT_TRUE(QDir(home.path() + "/.local/share/Quillmarsh/Models").exists()) << "only the model's own folder";
}

} // namespace
} // namespace qm::test
