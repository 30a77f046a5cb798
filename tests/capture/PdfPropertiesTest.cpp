// The "PDF" group and page thumbnail, from PDFs written by the test, and the
// process-wide lock that keeps at most one PDF open.
#include "CaptureFixtures.h"
#include "MetadataExtractor.h"
#include "TempDir.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace qm;

namespace {

// The QFile is closed, and its data flushed, when it goes out of scope on return, so the caller
// gets the path of a complete file. EXPECT is used because ASSERT cannot return from a function
// with a result.
QString writePdf(const test::TempDir& dir, const QString& name, const test::PdfSpec& spec)
{
    QFile f(dir.file(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(test::makePdf(spec));
    return f.fileName();
}

TEST(PdfProperties, PagesTitleAndTheOtherFields)
{
    test::TempDir dir;
    test::PdfSpec spec;
    spec.pages = 3;
    spec.title = QStringLiteral("Quarterly Report");
    spec.author = QStringLiteral("A. Writer");
    spec.keywords = QStringLiteral("alpha, beta");
    spec.creationDate = QStringLiteral("D:20210503142201Z");
    ExtractionResult r;
    // The first flag asks for the thumbnail and the last for the "PDF" group.
    MetadataExtractor::pdfInfo(writePdf(dir, "report.pdf", spec), true, r, true);
    // Comparing the whole map also fails on an unexpected extra field. The date shows the
    // conversion: D:20210503142201Z becomes 2021-05-03 14:22:01.
    EXPECT_EQ(r.groups["PDF"], (QMap<QString, QString>{{"Pages", "3"},
                                                       {"Title", "Quarterly Report"},
                                                       {"Author", "A. Writer"},
                                                       {"Producer", "Test Writer"},
                                                       {"Keywords", "alpha, beta"},
                                                       {"Created", "2021-05-03 14:22:01"}}));
    ASSERT_TRUE(r.thumbnail);
    const QImage thumb = QImage::fromData(*r.thumbnail, "JPEG");
    EXPECT_EQ(thumb.size(), QSize(160, 80)); // a 200 x 100 point page fitted into 160 x 160
}

TEST(PdfProperties, EncryptedDocuments)
{
    test::TempDir dir;
    test::PdfSpec spec;
    spec.pages = 2;
    spec.title = QStringLiteral("Sealed");
    // Encrypted but without a user password: the document still opens, so its title is readable
    // and it is merely marked as encrypted.
    spec.encrypted = true;
    ExtractionResult open;
    MetadataExtractor::pdfInfo(writePdf(dir, "sealed.pdf", spec), false, open, true);
    EXPECT_EQ(open.groups["PDF"]["Pages"], QStringLiteral("2"));
    EXPECT_EQ(open.groups["PDF"]["Title"], QStringLiteral("Sealed"));
    EXPECT_EQ(open.groups["PDF"]["Encrypted"], QStringLiteral("yes"));

    // The same spec now needs a password to open. Its title is still set, yet must be missing from
    // the group below.
    spec.userPassword = "secret";
    ExtractionResult locked;
    // A thumbnail set beforehand shows whether a failed read leaves the old one alone or clears
    // it.
    locked.thumbnail = QByteArray("previous");
    MetadataExtractor::pdfInfo(writePdf(dir, "locked.pdf", spec), true, locked, true);
    // Poppler cannot open it, but its page count is stated in the clear.
    EXPECT_EQ(locked.groups["PDF"], (QMap<QString, QString>{{"Encrypted", "yes"}, {"Pages", "2"}}));
    EXPECT_EQ(locked.thumbnail, QByteArray("previous"));

    // Resetting the spec drops the encryption and password of the earlier cases. The field must
    // then be absent altogether, not present with a value such as "no".
    spec = {};
    ExtractionResult plain;
    MetadataExtractor::pdfInfo(writePdf(dir, "plain.pdf", spec), false, plain, true);
    EXPECT_FALSE(plain.groups["PDF"].contains(QStringLiteral("Encrypted")));
}

TEST(PdfProperties, EmptyTitleAndThumbnailWithoutGroup)
{
    test::TempDir dir;
    test::PdfSpec spec;
    // A title that is present but empty must give no "Title" entry, rather than an entry with an
    // empty value.
    spec.title = QStringLiteral("");
    const QString path = writePdf(dir, "untitled.pdf", spec);
    ExtractionResult r;
    MetadataExtractor::pdfInfo(path, false, r, true);
    EXPECT_EQ(r.groups["PDF"], (QMap<QString, QString>{{"Pages", "1"}, {"Producer", "Test Writer"}}));

    ExtractionResult thumbOnly;
    MetadataExtractor::pdfInfo(path, true, thumbOnly, false);
    // Checked on the map itself, since groups["PDF"] would insert an empty group by being looked
    // up.
    EXPECT_TRUE(thumbOnly.groups.isEmpty());
    EXPECT_TRUE(thumbOnly.thumbnail);
}

TEST(PdfProperties, DamagedFileChangesNothingAndReleasesTheLock)
{
    test::TempDir dir;
    QFile f(dir.file("broken.pdf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\nnothing else");
    // pdfInfo opens the file by name, so the buffered bytes have to be on disk first.
    f.close();
    ExtractionResult r;
    MetadataExtractor::pdfInfo(f.fileName(), true, r, true);
    EXPECT_TRUE(r.groups.isEmpty());
    EXPECT_FALSE(r.thumbnail);
    // try_lock takes the lock when it succeeds, hence the unlock after it. ASSERT ends the test on
    // failure, so a lock that was not obtained is never unlocked.
    ASSERT_TRUE(MetadataExtractor::pdfLock().try_lock());
    MetadataExtractor::pdfLock().unlock();
}

// A PDF is only ever opened while the process-wide lock is held, so a
// reader waits while anyone else holds it.
TEST(PdfProperties, WaitsForThePdfLock)
{
    test::TempDir dir;
    const QString path = writePdf(dir, "wait.pdf", {});
    std::atomic<bool> finished{false};
    ExtractionResult r;
    // Must be taken before the reader starts, or the reader could finish first and the check below
    // would fail.
    std::unique_lock held(MetadataExtractor::pdfLock());
    // The thread uses path, r and finished by reference; the join below keeps them alive for as
    // long as it runs.
    std::thread reader([&] {
        MetadataExtractor::pdfInfo(path, true, r, true);
        finished = true;
    });
    // Gives the reader time to reach the lock. A slow thread start cannot fail the test, because
    // finished is then still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(finished.load());
    // Has to come before the join, which would otherwise wait forever for a reader that is itself
    // waiting for the lock.
    held.unlock();
    reader.join();
    EXPECT_TRUE(finished.load());
    // r is not atomic, so it is read only after the join.
    EXPECT_EQ(r.groups["PDF"]["Pages"], QStringLiteral("1"));
}

// Parallel captures never have two documents open: the lock is held by
// exactly one reader whenever a document is in use.
TEST(PdfProperties, ParallelReadersTakeTurns)
{
    test::TempDir dir;
    test::PdfSpec spec;
    spec.pages = 4;
    const QString path = writePdf(dir, "many.pdf", spec);
    std::vector<std::thread> readers;
    std::atomic<int> done{0};
    for (int i = 0; i < 6; ++i) {
        // Each read fills its own result; the threads share just the path, which they don't
        // change, and the atomic counter.
        readers.emplace_back([&] {
            for (int n = 0; n < 5; ++n) {
                ExtractionResult r;
                MetadataExtractor::pdfInfo(path, true, r, true);
                // A failed read yields an empty string here and is not counted, so the total shows
                // it.
                if (r.groups["PDF"]["Pages"] == QStringLiteral("4"))
                    ++done;
            }
        });
    }
    for (auto& t : readers)
        t.join();
    // 6 threads x 5 reads.
    EXPECT_EQ(done.load(), 30);
}

} // namespace
