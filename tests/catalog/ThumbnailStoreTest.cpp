#include "TempDir.h"
#include "ThumbnailStore.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace qm;
using qm::test::TempDir;

namespace {

// A JPEG whose width tells which one it is, since JPEG colours are lossy.
QByteArray jpeg(int width)
{
    QImage img(width, 4, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 70);
    return bytes;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int widthOf(const std::optional<QImage>& img)
{
    return img ? img->width() : 0;
}

} // namespace

TEST(ThumbnailStore, FilesLiveInBucketsByTheLastThreeDigits)
{
    TempDir dir;
    const QString root = dir.file("deep/er/Thumbnails");
    ThumbnailStore store(root);
    EXPECT_TRUE(QFileInfo(root).isDir());
    const struct {
        int64_t id;
        const char* relative;
    } cases[] = {{7, "007/7.jpg"}, {999, "999/999.jpg"}, {1000, "000/1000.jpg"}, {123456, "456/123456.jpg"}};
    for (const auto& c : cases) {
        const QByteArray bytes = jpeg(10 + int(c.id % 7));
        store.write(bytes, c.id);
        EXPECT_EQ(readAll(root + "/" + c.relative), bytes) << c.relative;
    }
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"000", "007", "456", "999"}));
}

TEST(ThumbnailStore, ReadWriteRemove)
{
    TempDir dir;
    ThumbnailStore store(dir.file("t"));
    EXPECT_FALSE(store.image(42));
    store.write(jpeg(11), 42);
    EXPECT_EQ(widthOf(store.image(42)), 11);
    // A new thumbnail replaces the cached image at once.
    store.write(jpeg(12), 42);
    EXPECT_EQ(widthOf(store.image(42)), 12);

    // Bytes that do not decode read as none and are not cached.
    store.write("not a jpeg", 43);
    EXPECT_FALSE(store.image(43));
    QFile::remove(dir.file("t/043/43.jpg"));
    store.write(jpeg(13), 43);
    EXPECT_EQ(widthOf(store.image(43)), 13);

    store.remove(42);
    EXPECT_FALSE(QFile::exists(dir.file("t/042/42.jpg")));
    EXPECT_FALSE(store.image(42));
    store.remove(777); // no file: nothing happens
    EXPECT_EQ(widthOf(store.image(43)), 13);
}

TEST(ThumbnailStore, RemoveAllLeavesAnEmptyRootEvenWhenItWasDeleted)
{
    TempDir dir;
    const QString root = dir.file("t");
    ThumbnailStore store(root);
    store.write(jpeg(11), 1);
    store.write(jpeg(12), 2);
    ASSERT_TRUE(store.image(1)); // cached now
    ASSERT_TRUE(QDir(root).removeRecursively());
    store.removeAll();
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_TRUE(QDir(root).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_FALSE(store.image(1));
    EXPECT_FALSE(store.image(2));
    store.write(jpeg(14), 1);
    EXPECT_EQ(widthOf(store.image(1)), 14);
}

// Writers, readers and removers on a few ids at once. Every image read must
// be one that was written, and once all is quiet the cache must agree with
// the files: a decode that raced with a write never leaves an old image.
TEST(ThumbnailStore, ConcurrentUseStaysConsistent)
{
    TempDir dir;
    ThumbnailStore store(dir.file("t"));
    constexpr int ids = 8;
    std::vector<QByteArray> versions;
    for (int w = 1; w <= 6; ++w)
        versions.push_back(jpeg(w * 8));
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(t);
            for (int i = 0; i < 400; ++i) {
                const int64_t id = 1000 * int64_t(rng() % 3) + int64_t(rng() % ids);
                switch ((t + i) % 4) {
                case 0: store.write(versions[rng() % versions.size()], id); break;
                case 1:
                    if (i % 40 == 1)
                        store.remove(id);
                    break;
                default:
                    if (const auto img = store.image(id); img && (img->width() % 8 != 0 || img->width() > 48))
                        ++bad;
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0);
    for (int64_t bucket = 0; bucket < 3; ++bucket) {
        for (int64_t n = 0; n < ids; ++n) {
            const int64_t id = 1000 * bucket + n;
            const QString path = dir.file(QString::asprintf("t/%03d/%lld.jpg", int(n), (long long)id));
            QImage onDisk;
            onDisk.load(path);
            EXPECT_EQ(widthOf(store.image(id)), onDisk.width()) << id;
        }
    }
}

// A reader that decoded the old file while a new one was written must not
// put the old image into the cache after the write evicted it.
TEST(ThumbnailStore, ReadRacingAWriteNeverCachesTheOldImage)
{
    TempDir dir;
    ThumbnailStore store(dir.file("t"));
    const QByteArray a = jpeg(16), b = jpeg(24);
    constexpr int readers = 4;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> calls[readers] = {};
    std::vector<std::thread> threads;
    for (int r = 0; r < readers; ++r)
        threads.emplace_back([&, r] {
            while (!stop.load()) {
                store.image(5);
                ++calls[r];
            }
        });
    int stale = 0;
    for (int round = 0; round < 300 && stale == 0; ++round) {
        store.write(a, 5);
        store.write(b, 5);
        // Let every reader finish the call it was in and one more.
        int64_t seen[readers];
        for (int r = 0; r < readers; ++r)
            seen[r] = calls[r].load();
        for (int r = 0; r < readers; ++r)
            while (calls[r].load() < seen[r] + 2)
                std::this_thread::yield();
        if (widthOf(store.image(5)) != 24)
            ++stale;
    }
    stop = true;
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(stale, 0);
}
