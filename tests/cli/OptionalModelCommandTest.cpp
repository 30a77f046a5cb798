// Indexing and meaning search with the optional model, served by the fake
// llama-server: the commands register it as the application does, write
// its own vector files, find by its vectors, and leave no server behind.
#include "RunCommand.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Scans, indexes and searches a tree of two files with the fake server in place of the real one,
// and follows its processes throughout. `serverPids` collects the number from each "pid=" line of
// the server's record, and gives an empty list when that file does not exist yet. The record is
// kept for the whole test, so the counts add up: none after the scan, one after the index, two
// after the search. `gone` then tells whether each recorded process has ended.
std::vector<int> serverPids(const QString& argvFile)
{
    std::vector<int> out;
    QFile f(argvFile);
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("pid="))
                out.push_back(line.mid(4).toInt());
        }
    }
    return out;
}

bool gone(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // The process name stands in parentheses and may itself contain spaces or ")", so the state is
    // found from the last ")": in `4711 (llama-server) Z 1` it is the character two places on. Z,
    // exited but not yet reaped, counts as ended, as does a text too short to hold a state.
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return close < 0 || s.size() <= close + 2 || s[close + 2] == 'Z' || s[close + 2] == 'X';
}

TEST(OptionalModelCommandTest, IndexAndSearchThroughTheServer)
{
    TempDir home;
    TempDir tree;
    writeFile(tree.file("Deep/Deeper/Deepest/zebra.txt"), QByteArray("zebra"));
    writeFile(tree.file("Deep/Deeper/Deepest/lion.txt"), QByteArray("lion"));
    const QString model = home.path() + "/.local/share/Quillmarsh/Models/EmbeddingGemma-2/embeddinggemma-2-Q8_0.gguf";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(model).path()));
    QFile sparse(model);
    // Full length but no content, the size the status command reports as installed.
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(309'855'456));
    sparse.close();

    QProcessEnvironment env;
    env.insert("QUILLMARSH_LLAMA_SERVER", QStringLiteral(QM_FAKE_LLAMA_DIR) + "/llama-server");
    env.insert("FAKE_LLAMA_ARGV", home.file("argv.txt"));
    // Given before the command in the index and search runs; the scan and the last run go without
    // them.
    const QStringList optional{"-embeddingGemmaLicenseAccepted", "YES", "-preferEmbeddingGemma", "YES"};

    const CommandResult scan = runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "standard"}, env);
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString();
    EXPECT_TRUE(serverPids(home.file("argv.txt")).empty()) << "a scan does not embed";

    const CommandResult index = runQuillmarsh(home.path(), optional + QStringList{"index"}, env);
    ASSERT_EQ(index.code, 0) << index.err.toStdString() << index.out.toStdString();
    EXPECT_TRUE(index.out.startsWith("Indexing with EmbeddingGemma 2 (optional)\n")) << index.out.toStdString();
    // The two files; the three folders above them are not counted.
    EXPECT_TRUE(index.out.endsWith("2 items handled\n")) << index.out.toStdString();
    const QStringList vectors = QDir(home.path() + "/.local/share/Quillmarsh/Vectors").entryList({"*.vec"});
    ASSERT_EQ(vectors.size(), 1) << vectors.join(' ').toStdString();
    EXPECT_TRUE(vectors[0].endsWith("-e9c3413db076c300.vec")) << vectors[0].toStdString();
    // Makes sure the loop below has a process to check.
    ASSERT_EQ(serverPids(home.file("argv.txt")).size(), 1u);
    for (int pid : serverPids(home.file("argv.txt")))
        EXPECT_TRUE(gone(pid)) << "server left after index";

    const CommandResult search = runQuillmarsh(home.path(), optional + QStringList{"search", "meaning:zebra"}, env);
    ASSERT_EQ(search.code, 0) << search.err.toStdString();
    EXPECT_TRUE(search.out.startsWith("zebra.txt\t")) << search.out.toStdString();
    // The other file must be absent, not merely ranked lower.
    EXPECT_FALSE(search.out.contains("lion.txt")) << search.out.toStdString();
    // The search starts a server of its own, and the loop checks the index's process again along
    // with it.
    ASSERT_EQ(serverPids(home.file("argv.txt")).size(), 2u);
    for (int pid : serverPids(home.file("argv.txt")))
        EXPECT_TRUE(gone(pid)) << "server left after search";

    // Without the preference the built-in backend is used again.
    runQuillmarsh(home.path(), {"index", "--stats"}, env);
    // The environment still names the server, so leaving out the settings is what keeps the count
    // at two.
    EXPECT_EQ(serverPids(home.file("argv.txt")).size(), 2u) << "nothing embedded by the optional model";
}

} // namespace
} // namespace qm::test
