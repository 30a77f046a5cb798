#include "FileHasher.h"
#include "FileNames.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;
using qm::test::TempDir;

namespace {

constexpr int64_t MiB = 1'048'576;

QByteArray patterned(int64_t size, int seed = 0)
{
    QByteArray bytes(size, Qt::Uninitialized);
    uint32_t x = 2463534242u + uint32_t(seed);
    for (int64_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes.data()[i] = char(x);
    }
    return bytes;
}

QString writeFile(const TempDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.file(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray le64(int64_t v)
{
    QByteArray out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = char(uint64_t(v) >> (8 * i));
    return out;
}

// The partial fingerprint computed independently with Qt's own SHA-256.
QString referencePartial(const QByteArray& content, int64_t size)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(le64(size));
    h.addData(content.left(MiB));
    if (size > 2 * MiB)
        h.addData(content.mid(size - MiB, MiB));
    return "p256:" + QString::fromLatin1(h.result().toHex());
}

QString referenceFull(const QByteArray& content)
{
    return "sha256:" + QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

// Runs `check` as an unprivileged user: in a forked child that drops root
// when the tests run as root, directly otherwise. True when it returned true.
bool asUnprivilegedUser(const std::function<bool()>& check)
{
    if (geteuid() != 0)
        return check();
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(FileHasher, EmptyFileGivesTheStandardDigests)
{
    TempDir dir;
    const QString path = writeFile(dir, "empty", {});
    EXPECT_EQ(FileHasher::hash(path, 0, HashMode::full),
              "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Eight zero bytes: the size, and no content.
    EXPECT_EQ(FileHasher::hash(path, 0, HashMode::partial),
              "p256:af5570f5a1810b7af78caf4bc70a660f0df51e42baf91d4de5b2328de0e83dfc");
}

TEST(FileHasher, PartialWindowsAroundTheThresholds)
{
    TempDir dir;
    // One row per size; each file is also hashed with its last byte changed,
    // which must change the partial fingerprint exactly when a tail is read
    // or the head reaches the end.
    const struct {
        int64_t size;
        bool lastByteCovered;
    } cases[] = {
        {1, true},
        {MiB, true},
        {1'500'000, false},
        {2 * MiB, false},     // exactly the threshold: no tail read
        {2 * MiB + 1, true},  // tail starts at 1,048,577 and overlaps nothing
        {3 * MiB + 17, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        QByteArray content = patterned(c.size, int(c.size % 97));
        const QString a = writeFile(dir, "a", content);
        const auto partial = FileHasher::hash(a, c.size, HashMode::partial);
        ASSERT_TRUE(partial);
        EXPECT_EQ(*partial, referencePartial(content, c.size));
        EXPECT_EQ(partial->size(), 69);
        EXPECT_EQ(FileHasher::hash(a, c.size, HashMode::full), referenceFull(content));

        content.data()[c.size - 1] ^= 0x5a;
        const QString b = writeFile(dir, "b", content);
        EXPECT_EQ(FileHasher::hash(b, c.size, HashMode::partial) != partial, c.lastByteCovered);
        EXPECT_NE(FileHasher::hash(b, c.size, HashMode::full), FileHasher::hash(a, c.size, HashMode::full));
    }
}

TEST(FileHasher, SizeArgumentEntersOnlyThePartialFingerprint)
{
    TempDir dir;
    const QByteArray content = patterned(5 * MiB);
    const QString path = writeFile(dir, "f", content);
    const auto full = FileHasher::hash(path, content.size(), HashMode::full);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), 71);
    EXPECT_EQ(FileHasher::hash(path, 1, HashMode::full), full);
    EXPECT_EQ(FileHasher::hash(path, content.size(), HashMode::full), full);

    EXPECT_NE(FileHasher::hash(path, content.size() - 1, HashMode::partial),
              FileHasher::hash(path, content.size(), HashMode::partial));
    // A size beyond the end (a truncated file) still gives a fingerprint.
    const int64_t claimed = content.size() + 10 * MiB;
    EXPECT_EQ(FileHasher::hash(path, claimed, HashMode::partial), referencePartial(content, claimed));
    for (const auto& fp : {*full, *FileHasher::hash(path, content.size(), HashMode::partial)}) {
        const QString digits = fp.mid(fp.indexOf(':') + 1);
        EXPECT_EQ(digits.size(), 64);
        for (QChar ch : digits)
            EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << fp.toStdString();
    }
}

TEST(FileHasher, AbsentForNoneAndForWhatIsNoReadableRegularFile)
{
    TempDir dir;
    const QString missing = dir.file("missing");
    EXPECT_EQ(FileHasher::hash(missing, 0, HashMode::none), std::nullopt);
    const QString real = writeFile(dir, "real", "abc");
    EXPECT_EQ(FileHasher::hash(real, 3, HashMode::none), std::nullopt);
    EXPECT_EQ(FileHasher::hash(missing, 0, HashMode::full), std::nullopt);
    EXPECT_EQ(FileHasher::hash(dir.path(), 0, HashMode::full), std::nullopt);
    EXPECT_EQ(FileHasher::hash("/dev/zero", 4 * MiB, HashMode::partial), std::nullopt);
    // A link to a regular file is followed.
    ASSERT_EQ(symlink(QFile::encodeName(real).constData(), QFile::encodeName(dir.file("link")).constData()), 0);
    EXPECT_EQ(FileHasher::hash(dir.file("link"), 3, HashMode::full), FileHasher::hash(real, 3, HashMode::full));
}

TEST(FileHasher, FifoIsRefusedWithoutBlocking)
{
    TempDir dir;
    const QString fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    auto done = std::make_shared<std::promise<std::optional<QString>>>();
    auto result = done->get_future();
    // A blocking open would wait for a writer forever; run it where a hang
    // shows as a failure instead of a stuck test.
    std::thread([done, fifo] { done->set_value(FileHasher::hash(fifo, 0, HashMode::full)); }).detach();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), std::nullopt);
}

TEST(FileHasher, ForeignAndUnreadableFiles)
{
    TempDir dir;
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QByteArray content = patterned(3 * MiB);
    const QString secret = writeFile(dir, "secret", content);
    ASSERT_EQ(chmod(QFile::encodeName(secret).constData(), 0000), 0);
    // /etc/passwd belongs to root, so an unprivileged reader is refused the
    // no-access-time flag and must fall back to a plain open.
    QFile passwd("/etc/passwd");
    ASSERT_TRUE(passwd.open(QIODevice::ReadOnly));
    const QByteArray passwdBytes = passwd.readAll();
    const QString expected = referenceFull(passwdBytes);
    EXPECT_TRUE(asUnprivilegedUser([&] {
        return FileHasher::hash(secret, content.size(), HashMode::partial) == std::nullopt
               && FileHasher::hash("/etc/passwd", passwdBytes.size(), HashMode::full) == expected;
    }));
}

TEST(FileHasher, NameThatIsNotUtf8)
{
    // The scanner hands such a name over with its invalid bytes escaped;
    // the hasher must open the file by its real bytes.
    TempDir dir;
    const QByteArray content = patterned(3 * MiB, 5);
    const QByteArray native = QFile::encodeName(dir.path()) + "/photo\xff.jpg";
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
    const QString path = FileNames::fromNative(native);
    EXPECT_EQ(FileHasher::hash(path, content.size(), HashMode::full), referenceFull(content));
    EXPECT_EQ(FileHasher::hash(path, content.size(), HashMode::partial), referencePartial(content, content.size()));
    ::unlink(native.constData()); // QTemporaryDir cannot remove a name it cannot decode
}
