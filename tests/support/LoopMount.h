#pragma once
// Real file systems for end-to-end tests: a 32 MiB ext4 image mounted
// through a loop device, and a tmpfs (a volume of its own for every test
// that walks more files than the small image holds). Both need root, the
// image also loop devices and ext4; without them the test is skipped.
#include "SystemLock.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace qm::test {

// Runs a system tool to its end; on failure says in *error what it wrote.
inline bool runTool(const QString& program, const QStringList& args, QString* error = nullptr)
{
    QProcess p;
    p.start(program, args);
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error)
        *error = program + ": " + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return ok;
}

// Whether something is mounted at `path`, as the kernel's table says.
inline bool isMountedAt(const QString& path)
{
    QFile table("/proc/self/mounts");
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray escaped = QFile::encodeName(path).replace(" ", "\\040");
    for (const QByteArray& line : table.readAll().split('\n'))
        if (line.split(' ').value(1) == escaped)
            return true;
    return false;
}

// Holds the loop lock while it lives and unmounts the volume, if it is still
// mounted, when it goes. mount() skips or fails the test the way an ASSERT
// does, so the caller returns at once when IsSkipped() or HasFatalFailure().
class LoopMountedVolume {
public:
    LoopMountedVolume() = default;
    LoopMountedVolume(const LoopMountedVolume&) = delete;
    LoopMountedVolume& operator=(const LoopMountedVolume&) = delete;
    ~LoopMountedVolume()
    {
        if (mounted_ && isMountedAt(mountPoint_))
            runTool("umount", {mountPoint_});
    }

    // The image file `imageName`, formatted with `label`, mounted at a folder
    // named after the label.
    void mount(const QString& imageName, const QString& label)
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "loop mounts need root";
        lock_ = std::make_unique<SystemLock>("loop");
        dir_ = std::make_unique<TempDir>();
        const QString image = dir_->file(imageName);
        mountPoint_ = dir_->file(label);
        {
            QFile f(image);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(32 * 1024 * 1024));
        }
        ASSERT_TRUE(QDir().mkdir(mountPoint_));
        QString error;
        if (!runTool("mkfs.ext4", {"-q", "-F", "-L", label, image}, &error))
            GTEST_SKIP() << "cannot make the test file system: " << error.toStdString();
        if (!runTool("mount", {"-o", "loop", image, mountPoint_}, &error))
            GTEST_SKIP() << "cannot mount (no loop device or ext4?): " << error.toStdString();
        mounted_ = true;
    }

    QString mountPoint() const { return mountPoint_; }

private:
    std::unique_ptr<SystemLock> lock_;
    std::unique_ptr<TempDir> dir_;
    QString mountPoint_;
    bool mounted_ = false;
};

// A tmpfs mounted at a folder the caller names (and made here), unmounted
// when it goes, lazily when something still holds it. mount() skips or fails
// the test the way an ASSERT does.
class TmpfsVolume {
public:
    TmpfsVolume() = default;
    TmpfsVolume(const TmpfsVolume&) = delete;
    TmpfsVolume& operator=(const TmpfsVolume&) = delete;
    ~TmpfsVolume() { unmount(); }

    void mount(const QString& mountPoint, int megabytes)
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a second volume needs root";
        mountPoint_ = mountPoint;
        ASSERT_TRUE(QDir().mkpath(mountPoint_));
        QString error;
        if (!runTool("mount", {"-t", "tmpfs", "-o", QString("size=%1m,mode=0755").arg(megabytes), "tmpfs", mountPoint_},
                     &error))
            GTEST_SKIP() << "cannot mount a tmpfs: " << error.toStdString();
        mounted_ = true;
    }
    void unmount()
    {
        if (mounted_ && isMountedAt(mountPoint_) && !runTool("umount", {mountPoint_}))
            runTool("umount", {"-l", mountPoint_});
        mounted_ = false;
    }

    QString mountPoint() const { return mountPoint_; }

private:
    QString mountPoint_;
    bool mounted_ = false;
};

} // namespace qm::test
