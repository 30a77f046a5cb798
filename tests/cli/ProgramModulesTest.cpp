// The program beside its modules, moved or mismatched: a scan that reads
// files' contents fails plainly when the file readers cannot be loaded, and
// stores nothing; a scan that reads none goes on without them.
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace qm::test {
namespace {

enum class Readers { missing, anotherBuild };

struct Case {
    const char* name;
    Readers readers;
    const char* profile;
    int code;
    const char* said;
};

// A copy of the program in bin/ of `root`, with lib/quillmarsh beside it
// as the case wants it.
QString copyProgram(const QString& root, Readers readers)
{
    const QString program = root + "/bin/quillmarsh";
    EXPECT_TRUE(QDir().mkpath(root + "/bin"));
    // A hard link is the program moved as far as it can tell, without
    // copying its size.
    if (::link(QM_APP_BINARY, QFile::encodeName(program).constData()) != 0)
        EXPECT_TRUE(QFile::copy(QStringLiteral(QM_APP_BINARY), program));
    if (readers == Readers::anotherBuild) {
        const QString from = QFileInfo(QStringLiteral(QM_APP_BINARY)).absolutePath() + "/../lib/quillmarsh";
        const QString to = root + "/lib/quillmarsh";
        EXPECT_TRUE(QDir().mkpath(to));
        for (const QString& name : {QStringLiteral("libquillmarsh-readers.so")}) {
            QFile in(from + "/" + name);
            EXPECT_TRUE(in.open(QIODevice::ReadOnly));
            QByteArray bytes = in.readAll();
            // The same module with one digit of its build stamp changed.
            const qsizetype at = bytes.indexOf("quillmarsh-build-stamp:");
            EXPECT_GE(at, 0);
            char& digit = bytes[at + qsizetype(sizeof("quillmarsh-build-stamp:") - 1)];
            digit = digit == '0' ? '1' : '0';
            QFile out(to + "/" + name);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
    }
    return program;
}

CommandResult runProgram(const QString& program, const QString& home, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(homeEnvironment(home, alone()));
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST(ProgramModulesTest, AScanThatReadsContentsFailsWithoutTheReaders)
{
    const Case cases[] = {
        {"no lib/quillmarsh, standard", Readers::missing, "standard", 1,
         "Scan failed: The file readers could not be loaded ("},
        {"no lib/quillmarsh, deep", Readers::missing, "deep", 1, "Scan failed: The file readers could not be loaded ("},
        {"readers of another build", Readers::anotherBuild, "standard", 1,
         "libquillmarsh-readers.so is from another build than the running program"},
        {"no lib/quillmarsh, quick", Readers::missing, "quick", 0, "Scan completed: 1 new"},
        {"readers of another build, quick", Readers::anotherBuild, "quick", 0, "Scan completed: 1 new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        const QString folder = home.file("shelf/letters");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile note(folder + "/harbour-report.txt");
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("the quartermaster signed the manifest\n");
        note.close();
        const QString program = copyProgram(home.file("moved"), c.readers);

        const CommandResult scan = runProgram(program, home.path(), {"scan", folder, "--profile", c.profile});
        EXPECT_EQ(scan.code, c.code) << scan.out.toStdString() << scan.err.toStdString();
        EXPECT_TRUE(scan.out.contains(QString::fromUtf8(c.said))) << scan.out.toStdString();
        // A failed scan wrote no rows: not the file, not its contents.
        const CommandResult byName = runProgram(program, home.path(), {"search", "harbour"});
        EXPECT_EQ(byName.out.contains("harbour-report.txt"), c.code == 0) << byName.out.toStdString();
        const CommandResult byContent = runProgram(program, home.path(), {"search", "content:quartermaster"});
        EXPECT_FALSE(byContent.out.contains("harbour-report.txt")) << byContent.out.toStdString();
    }
}

} // namespace
} // namespace qm::test
