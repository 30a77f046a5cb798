#pragma once
// A volume folder and a catalog, each in a temporary folder of its own, and
// the helpers the scan tests share: building trees, running a scan the way
// the coordinator does, and reading the catalog back.
#include "CatalogStore.h"
#include "ScanRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QMap>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace qm::test {

inline const QString kScanDevice = QStringLiteral("AAAAAAAA-1111-2222-3333-444444444444");
inline const QString kScanVolume = QStringLiteral("BBBBBBBB-1111-2222-3333-444444444444");

// Counts and optionally slows the captures; records nothing else.
class CountingCapture : public FileCapture {
public:
    ExtractionResult extract(const QString& path, const QString&, ItemKind, int64_t, const ScanOptions&, bool,
                             bool, CaptureSignal only) const override;
    QList<ArchiveEntry> listArchive(const QString& path, int64_t limit) const override;

    mutable std::atomic<int> calls{0};
    QList<ArchiveEntry> members; // what every archive lists
};

class ScanFixture : public ::testing::Test {
protected:
    void SetUp() override;
    // Removes the volume tree by its native names (QDir cannot remove a name
    // that is not UTF-8).
    void TearDown() override;

    // Native path inside the volume folder.
    QByteArray native(const QString& rel) const;
    void makeDir(const QString& rel);
    void makeFile(const QString& rel, const QByteArray& content = "x");
    void setMtime(const QString& rel, double seconds);

    ScanOptions quick() const;
    ScanSummary scan(const ScanOptions& options, const QString& subpath = {});
    // The scan number the last scan() used.
    int64_t lastScanNo = 0;

    int64_t count(const QString& whereSql, const SQLiteConnection::Params& params = {});
    // path -> "id|deleted|last_scan"
    QMap<QString, QString> rows();

    TempDir volumeDir;
    TempDir catalogDir;
    QString root;
    std::unique_ptr<CatalogStore> store;
    ScanEnvironment env;
    std::shared_ptr<CountingCapture> capture = std::make_shared<CountingCapture>();
    ScanControlPtr control = std::make_shared<ScanControl>();
    std::function<void(const ScanProgress&)> onProgress;
    std::unique_ptr<ScanRunner> runner; // the last scan's runner
    int batchSize = ScanRunner::defaultBatchSize;
};

} // namespace qm::test
