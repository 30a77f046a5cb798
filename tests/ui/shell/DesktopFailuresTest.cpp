// The real desktop saying what it could not do: a file no program opens,
// and a folder to show with neither a file manager on the bus nor a program
// for folders. The desktop's answer for the default program comes from a
// stand-in xdg-mime that knows none.
#include "AppFakes.h"
#include "Desktop.h"
#include "PrivateBus.h"
#include "TempDir.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

class DesktopFailuresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isUp())
            GTEST_SKIP() << "dbus-daemon could not be started";
        const QString tool = tools.file("xdg-mime");
        QFile script(tool);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 0\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedPath = qgetenv("PATH");
        qputenv("PATH", tools.path().toUtf8() + ":" + savedPath);
        writeFile(dir.file("plan.odx"), "x");
    }
    void TearDown() override
    {
        if (!savedPath.isNull())
            qputenv("PATH", savedPath);
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    PrivateBus bus;
    TempDir tools;
    TempDir dir;
    QByteArray savedPath;
};

TEST_F(DesktopFailuresTest, AFileNothingOpensAndAFolderNothingShowsAreSaid)
{
    SystemDesktop desktop(false, bus.connect(QStringLiteral("qm-desktop-failures")));
    QStringList said;
    desktop.failed = [&](const QString& title, const QString& message) { said << title + " | " + message; };

    EXPECT_TRUE(desktop.open(QUrl::fromLocalFile(dir.file("plan.odx"))));
    ASSERT_TRUE(waitUntil([&] { return said.size() == 1; }, 10000));
    EXPECT_EQ(said[0], "Could not open \"plan.odx\" | No application is set to open files of this kind on this desktop.");

    desktop.reveal({dir.file("plan.odx")});
    ASSERT_TRUE(waitUntil([&] { return said.size() == 2; }, 10000));
    EXPECT_EQ(said[1], "Could not open \"" + QFileInfo(dir.path()).fileName()
                           + "\" | No file manager is set to open folders on this desktop.");
}

} // namespace
} // namespace qm::test
