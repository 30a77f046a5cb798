// The search index file rewritten in place (as cp over it does) while
// searches read it: no search dies of it, and each answers what the catalog
// holds, whether from the file or, when the file is cut short or half
// written, from the catalog itself.
#include "RunCommand.h"
#include "SearchIndexWait.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace qm::test {
namespace {

// Replaces the file's contents without making a new file: truncated, then
// written, as cp does to a file that exists.
void rewriteInPlace(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return;
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t w = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (w <= 0)
            break;
        at += w;
    }
    ::close(fd);
}

TEST(SearchIndexRewriteTest, ASearchNeverDiesWhenTheFileIsRewrittenUnderItAndAnswersTheSame)
{
    TempDir home;
    TempDir tree;
    // Long names of many words make a file of a few megabytes, whose check
    // takes long enough for a rewrite to meet it.
    static const char* const words[] = {"harbour", "lantern", "meadow", "quarry", "saffron", "thimble", "walnut",
                                        "zephyr",  "bramble", "cobalt", "ember",  "fjord",  "glacier", "juniper"};
    for (int folder = 0; folder < 40; ++folder)
        for (int k = 0; k < 100; ++k) {
            QString name;
            for (int w = 0; w < 12; ++w)
                name += QString::fromLatin1(words[(folder * 7 + k * 3 + w * 5) % 14])
                        + QString::number((folder * 1009 + k * 97 + w * 13) % 99991) + u' ';
            writeFile(tree.file(QStringLiteral("f%1/%2copyright %3.txt").arg(folder).arg(name).arg(k)), QByteArray("c"));
        }
    const CommandResult scan = runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"}, alone());
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString();
    const QString catalog = home.path() + "/.local/share/Quillmarsh";
    ASSERT_TRUE(waitForSearchIndex(catalog));
    const QString indexPath = catalog + "/catalog.search-index";
    QFile index(indexPath);
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray whole = index.readAll();
    index.close();
    ASSERT_GT(whole.size(), 1000000);

    const QStringList search{"search", "--limit", "5", "copyright"};
    const CommandResult fromFile = runQuillmarsh(home.path(), search, alone());
    ASSERT_EQ(fromFile.code, 0) << fromFile.err.toStdString();
    ASSERT_TRUE(fromFile.out.contains("copyright ")) << fromFile.out.toStdString();

    // Cut to its first page and left so for a moment, then whole again for
    // a moment: a search that checked the whole file meets it cut short.
    std::atomic<bool> stop{false};
    const QByteArray nativePath = QFile::encodeName(indexPath);
    std::thread rewriter([&] {
        while (!stop.load()) {
            rewriteInPlace(nativePath, whole.left(4096));
            ::usleep(4000);
            rewriteInPlace(nativePath, whole);
            ::usleep(4000);
        }
    });
    int died = 0;
    int differed = 0;
    QString firstFailure;
    for (int round = 0; round < 30; ++round) {
        const std::unique_ptr<QProcess> p = startQuillmarsh(home.path(), search, alone());
        const CommandResult r = finish(*p);
        const bool crashed = p->exitStatus() != QProcess::NormalExit || r.code != 0;
        died += crashed ? 1 : 0;
        differed += (!crashed && r.out != fromFile.out) ? 1 : 0;
        if ((crashed || r.out != fromFile.out) && firstFailure.isEmpty())
            firstFailure = QStringLiteral("exit %1 (%2): %3%4")
                               .arg(r.code)
                               .arg(p->exitStatus() == QProcess::NormalExit ? "normal" : "crashed")
                               .arg(r.err, r.out);
    }
    stop = true;
    rewriter.join();
    EXPECT_EQ(died, 0) << firstFailure.toStdString();
    EXPECT_EQ(differed, 0) << firstFailure.toStdString();

    // Without the file at all, the catalog gives the same answer.
    ASSERT_TRUE(QFile::remove(indexPath));
    const CommandResult bySQL = runQuillmarsh(home.path(), search, alone());
    EXPECT_EQ(bySQL.code, 0);
    EXPECT_EQ(bySQL.out, fromFile.out);
}

} // namespace
} // namespace qm::test
