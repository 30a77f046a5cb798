#pragma once
// A volume folder and a catalog beside it in one temporary folder, the
// catalog filled through the real item writer, and the small helpers the
// drive-care tests share: files with chosen bytes and modification times,
// and rows that record them as a scan would.
#include "CatalogStore.h"
#include "DriveCare.h"
#include "ItemRecord.h"
#include "TempDir.h"
#include "VerifyReport.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace qm {
inline void PrintTo(VerifyOutcome outcome, std::ostream* os)
{
    *os << VerifyOutcomes::toRaw(outcome).toStdString();
}
} // namespace qm

namespace qm::test {

inline const QString kDevice = QStringLiteral("B1111111-1111-4111-8111-111111111111");
inline const QString kDevice2 = QStringLiteral("B2222222-2222-4222-8222-222222222222");
inline const QString kDevice3 = QStringLiteral("B3333333-3333-4333-8333-333333333333");
inline const QString kDevice4 = QStringLiteral("B4444444-4444-4444-8444-444444444444");
inline const QString kVolume = QStringLiteral("C1111111-1111-4111-8111-111111111111");

// The value of a catalog read, waited for.
template <class T>
T wait(QFuture<T> f)
{
    f.waitForFinished();
    return f.result();
}

// Whole seconds, so that moving a time by 0.5 or 1.0 s lands exactly there.
inline constexpr double kTime = 1'700'000'000.0;

struct DriveCareFixture {
    TempDir dir;
    QString root = dir.file(QStringLiteral("volume"));
    std::unique_ptr<CatalogStore> store = std::make_unique<CatalogStore>(dir.file(QStringLiteral("catalog")));
    DriveCare care{*store};

    DriveCareFixture();

    QString onVolume(const QString& rel) const { return root + QLatin1Char('/') + rel; }
    // Writes the file (parents made) and sets its modification time.
    void makeFile(const QString& rel, const QByteArray& bytes, double mtime = kTime) const;
    static void setTime(const QString& path, double mtime);

    // A row for the file as it is now: its size and time, and a fingerprint
    // of the mode given ("sha256:" full, "p256:" partial, none).
    ItemRecord rowFor(const QString& rel, HashMode mode = HashMode::full) const;
    // A row of another (or the same) device holding nothing on this volume.
    static ItemRecord copyRow(const QString& device, const QString& path, const std::optional<QString>& hash);

    void insert(const QList<ItemRecord>& records);
    int64_t idOf(const QString& path, const QString& device = kDevice);
    void sql(const QString& statement, const SQLiteConnection::Params& params = {});
    void markRemoved(const QString& path, const QString& device = kDevice);
};

} // namespace qm::test
