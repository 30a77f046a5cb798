// Which shared libraries a command maps, as the dynamic loader reports them
// (LD_DEBUG=files names every object it loads, at start and later): a command
// that reads the catalog or only prints never loads the file readers or the
// large libraries behind them; a scan does, and captures with them.
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace qm::test {
namespace {

// The readers' module and the libraries only the readers use.
const QStringList kReaderLibraries = {
    "libquillmarsh-readers.so", "libavformat.so", "libavcodec.so", "libswscale.so", "libpoppler-qt6.so",
    "libtesseract.so", "libheif.so", "libraw_r.so", "libexiv2.so", "libpocketsphinx.so",
};

class LoadedLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile note(folder + "/harbour-report.txt");
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("the quartermaster signed the manifest\n");
    }

    // The command's exit code and the file names of every object it loaded.
    // The program loads its modules from descriptors it opened at start-up
    // (/proc/self/fd/N); such an object is named by what it needs: the one
    // that needs the readers' libraries is the readers' module, the one that
    // needs Qt Widgets the window's.
    std::pair<CommandResult, QSet<QString>> loaded(const QStringList& args)
    {
        const QString log = home.file("ld-debug/run");
        QDir(home.file("ld-debug")).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(home.file("ld-debug")));
        QProcessEnvironment env = alone();
        env.insert("LD_DEBUG", "files");
        env.insert("LD_DEBUG_OUTPUT", log);
        const CommandResult r = runQuillmarsh(home.path(), args, env);
        QString text;
        for (const QString& entry : QDir(home.file("ld-debug")).entryList(QDir::Files)) {
            QFile f(home.file("ld-debug/" + entry));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            text += QString::fromUtf8(f.readAll());
        }
        return {r, loadedNames(text)};
    }

    static QSet<QString> loadedNames(const QString& log)
    {
        static const QRegularExpression loadedFile(QStringLiteral("file=(\\S+)"));
        static const QRegularExpression neededBy(QStringLiteral("file=(\\S+) \\[\\d+\\];\\s+needed by (/proc/self/fd/\\d+)"));
        QSet<QString> names;
        QSet<QString> fromDescriptors;
        for (auto it = loadedFile.globalMatch(log); it.hasNext();) {
            const QString file = it.next().captured(1);
            if (file.startsWith("/proc/self/fd/"))
                fromDescriptors.insert(file);
            else
                names.insert(QFileInfo(file).fileName());
        }
        for (auto it = neededBy.globalMatch(log); it.hasNext();) {
            const auto m = it.next();
            const QString needed = m.captured(1);
            if (needed.startsWith("libQt6Widgets.so"))
                names.insert("libquillmarsh-window.so");
            else if (needed.startsWith("libavformat.so"))
                names.insert("libquillmarsh-readers.so");
            else
                continue;
            fromDescriptors.remove(m.captured(2));
        }
        // A module that is neither keeps its descriptor's name.
        names.unite(fromDescriptors);
        return names;
    }

    static QStringList readersAmong(const QSet<QString>& names)
    {
        QStringList found;
        for (const QString& name : names)
            for (const QString& reader : kReaderLibraries)
                if (name.startsWith(reader))
                    found << name;
        found.sort();
        return found;
    }

    TempDir home;
    const QString folder = home.file("shelf/letters");
};

TEST_F(LoadedLibrariesTest, CommandsThatCaptureNothingNeverLoadTheReaders)
{
    ASSERT_EQ(runQuillmarsh(home.path(), {"scan", folder}, alone()).code, 0);
    const QList<QStringList> commands = {
        {"--help"},
        {"help", "search"},
        {"info"},
        {"search", "harbour"},
        {"search", "harbour", "--json"},
        {"list-drives"},
        {"where-is", "harbour-report"},
        {"export", home.file("catalog.json"), "--format", "json"},
    };
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto [r, names] = loaded(args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        // The probe saw the loader at work: the C library is always there.
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const QString& n) { return n.startsWith("libc.so"); }));
        EXPECT_EQ(readersAmong(names), QStringList{});
        // Nor the window, nor what only the window uses.
        for (const QString& name : names) {
            EXPECT_FALSE(name.startsWith("libQt6Widgets.so")) << name.toStdString();
            EXPECT_FALSE(name.startsWith("libquillmarsh-window.so")) << name.toStdString();
            EXPECT_FALSE(name.startsWith("/proc/self/fd/")) << name.toStdString();
        }
    }
}

TEST_F(LoadedLibrariesTest, AScanLoadsTheReadersAndCapturesWithThem)
{
    const auto [r, names] = loaded({"scan", folder, "--profile", "standard"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList readers = readersAmong(names);
    EXPECT_TRUE(readers.contains("libquillmarsh-readers.so")) << readers.join(' ').toStdString();
    EXPECT_TRUE(std::any_of(readers.begin(), readers.end(), [](const QString& n) { return n.startsWith("libavformat.so"); }))
        << readers.join(' ').toStdString();
    EXPECT_FALSE(r.err.contains("file readers")) << r.err.toStdString();
    // The document's words were read by the module's text reader.
    const CommandResult found = runQuillmarsh(home.path(), {"search", "content:quartermaster"}, alone());
    EXPECT_EQ(found.code, 0) << found.err.toStdString();
    EXPECT_TRUE(found.out.contains("harbour-report.txt")) << found.out.toStdString();
}

} // namespace
} // namespace qm::test
