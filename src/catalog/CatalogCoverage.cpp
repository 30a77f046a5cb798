// What a device's catalog already holds, per capture signal, for the scan
// configuration views. The eligibility conditions are built by the signals
// themselves from fixed text and quote-stripped extensions.
#include "CatalogStore.h"

namespace qm {

// Gives one line per signal, in the order of CaptureSignal::all(). Eligible is the number of the
// device's rows that meet the signal's condition, and captured is how many of those already carry
// its bit in sigs, so captured can't exceed eligible.
QFuture<QList<CatalogStore::SignalCoverage>> CatalogStore::captureCoverage(const QString& device,
                                                                           const QStringList& contentExtensions,
                                                                           bool ocrAllImages) const
{
    // The arguments are captured by value because the query may still be running after this call
    // has returned.
    return browseQ().run([device, contentExtensions, ocrAllImages](SQLiteConnection& c) {
        QList<SignalCoverage> lines;
        for (const CaptureSignal s : CaptureSignal::all()) {
            // The text changes with the extension list, so it stays out of the cache.
            const QString sql = QStringLiteral("SELECT count(*), COALESCE(sum(CASE WHEN i.sigs & ? <> 0 THEN 1 "
                                               "ELSE 0 END),0) FROM items i WHERE i.device_id=? AND ") +
                                s.eligibleSQL(contentExtensions, ocrAllImages);
            // With no eligible row, sum() yields NULL and COALESCE turns it into 0, so the line
            // reads 0 of 0.
            SignalCoverage line{s, 0, 0};
            bool first = true;
            // Values bind in the order of the placeholders: the signal bits in the select list
            // come before the device in the WHERE clause.
            c.query(sql, {SQLValue(qint64(s.rawValue)), device},
                    [&](SQLiteConnection::Statement& r) {
                        if (!first)
                            return;
                        first = false;
                        line.eligible = r.int64(0);
                        line.captured = r.int64(1);
                    },
                    false);
            lines.append(line);
        }
        return lines;
    });
}

// Counts the rows that lack at least one wanted signal they are eligible for. The conditions are
// joined by OR in a single count, so a row that lacks several still counts once: with bits 1, 2
// and 4 wanted and eligible, a row with sigs=1 fails two tests and adds 1.
QFuture<int64_t> CatalogStore::itemsMissing(CaptureSignal wanted, const QString& device,
                                            const QStringList& contentExtensions, bool ocrAllImages) const
{
    QStringList conditions;
    for (const CaptureSignal s : CaptureSignal::all()) {
        if (!wanted.contains(s))
            continue;
        // The inner parentheses keep an OR inside the eligibility text from escaping the AND with
        // the bit test.
        conditions.append(QStringLiteral("((") + s.eligibleSQL(contentExtensions, ocrAllImages) +
                          QStringLiteral(") AND i.sigs & ") + QString::number(s.rawValue) + QStringLiteral(" = 0)"));
    }
    // Without a condition the statement would end in an empty "()", which SQL rejects, so the
    // answer is an already finished future holding 0.
    if (conditions.isEmpty()) {
        QPromise<int64_t> none;
        none.start();
        none.addResult(0);
        none.finish();
        return none.future();
    }
    // The outer parentheses hold every alternative to this device; without them only the first
    // would be.
    const QString sql = QStringLiteral("SELECT count(*) FROM items i WHERE i.device_id=? AND (") +
                        conditions.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    return browseQ().run([sql, device](SQLiteConnection& c) { return c.scalarInt(sql, {device}); });
}

QFuture<ScanCostModel::Mix> CatalogStore::scanMix(const QString& device) const
{
    return browseQ().run([device](SQLiteConnection& c) {
        ScanCostModel::Mix mix;
        // Removed rows and archive members are left out here. A kind can come back twice, once for
        // folders and once for files.
        c.query(QStringLiteral("SELECT kind, is_dir, count(*) FROM items WHERE device_id=? AND deleted=0 AND "
                               "in_archive=0 GROUP BY kind, is_dir"),
                {device}, [&](SQLiteConnection::Statement& r) {
                    const QString kind = r.text(0);
                    const int64_t n = r.int64(2);
                    if (r.int64(1) != 0) {
                        mix.folders += n;
                        return;
                    }
                    // Files of a kind not named below count here alone, so the kinds may add up to
                    // less: 10 images and 3 of an unlisted kind give files 13, images 10.
                    mix.files += n;
                    if (kind == QLatin1String("image"))
                        mix.images += n;
                    else if (kind == QLatin1String("video"))
                        mix.videos += n;
                    else if (kind == QLatin1String("audio"))
                        mix.audio += n;
                    else if (kind == QLatin1String("pdf"))
                        mix.pdfs += n;
                    else if (kind == QLatin1String("archive"))
                        mix.archives += n;
                    else if (kind == QLatin1String("document") || kind == QLatin1String("text") ||
                             kind == QLatin1String("code") || kind == QLatin1String("spreadsheet") ||
                             kind == QLatin1String("presentation"))
                        mix.textFiles += n;
                });
        // Counted over every stored image row, removed and archived ones too,
        // as the estimate expects.
        mix.screenshots = c.scalarInt(QStringLiteral("SELECT count(*) FROM items WHERE device_id=? AND kind='image' "
                                                     "AND (name LIKE 'Screenshot%' OR name LIKE 'Screen Shot%')"),
                                      {device});
        // Screenshots can exceed images: 2 present and 3 removed screenshots give images 2,
        // screenshots 5.
        return mix;
    });
}

} // namespace qm
