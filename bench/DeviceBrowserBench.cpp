// The device browser's outline offscreen on a device of 200,100 items: at
// the volume root 100 folders of 2,000 files each, 20 of them expanded. Each run starts from the collapsed outline and times, from the
// start of BrowserModel::reload to the painted view, the reload that opens
// the 20 folders (21 folder levels, 40,100 rows): the queries, the tree
// model's rebuild, the view's restored expansion and one paint of the
// viewport. In the same run the same 21 CatalogStore::children queries run
// alone, one after the other as the model issues them. Prints the median of
// both and their ratio.
#include "AppState.h"
#include "BenchAppState.h"
#include "BenchTiming.h"
#include "BrowserModel.h"
#include "BrowserOutline.h"
#include "CatalogStore.h"
#include "Device.h"
#include "DeviceBrowserView.h"
#include "RegistryStore.h"
#include "VolumeRecord.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>

#include <cstdio>

using namespace qm;
using bench::Clock;
using bench::msSince;

namespace {

// The totals follow from these four: 100 folders of 1 + 2,000 records make 200,100 items, and 20
// open folders make 100 + 20 * 2,000 = 40,100 rows in the outline.
constexpr int kFolders = 100;
// Should divide kFolders evenly and not exceed it, since main opens every (kFolders / kExpanded)th
// folder: 100 / 20 = 5 gives Folder 000, 005, up to 095. A stride of 0 would name the same folder
// each time.
constexpr int kExpanded = 20;
constexpr int kChildren = 2000;
constexpr int kRuns = 7;

// Waits by running the event loop in slices of up to 1 ms, so work posted to this thread can go on
// while the future is pending. A plain waitForFinished would hold that work up. After 120 seconds
// it returns whether or not the future has finished, and the caller is not told which.
template <class T>
void wait(const QFuture<T>& f)
{
    QDeadlineTimer deadline(120000);
    while (!f.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Derives everything but the names from n, the running number of the item, so each run of the
// program writes the same sizes and times.
ItemRecord record(const QString& device, const QString& volume, const QString& parent, const QString& name,
                  bool folder, int n)
{
    ItemRecord r;
    r.deviceID = device;
    r.volumeID = volume;
    r.parent = parent;
    // Paths are relative to the volume and have no leading slash: a top folder is "Folder 003", a
    // file in it "Folder 003/file 7 of 3.pdf".
    r.path = parent.isEmpty() ? name : parent + QLatin1Char('/') + name;
    r.name = name;
    r.isDir = folder;
    r.kind = folder ? ItemKind::folder : (n % 3 == 0 ? ItemKind::image : ItemKind::document);
    r.ext = folder ? QString() : (n % 3 == 0 ? QStringLiteral("jpg") : QStringLiteral("pdf"));
    // The remainder is taken before the 1000 is added, so file sizes lie between 1,000 and
    // 900,999. For n = 30,000: 1,110,000 % 900,000 = 210,000, which gives 211,000.
    r.size = folder ? 0 : 1000 + n * 37 % 900000;
    r.modified = QDateTime(QDate(2020, 1, 1), QTime(9, 0), Qt::UTC).addSecs(qint64(n) * 601);
    return r;
}

void writeCatalog(CatalogStore& store, const QString& device, const QString& volume)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // One scan number is taken up front and shared by all batches, so the whole catalog counts as
    // a single scan.
    const int64_t scan = store.newScanNo(device);
    // Has to come before the first batch, and its counterpart after the last flush, so that the
    // suspension spans every write.
    store.suspendSearchIndexes();
    QList<ItemRecord> batch;
    auto flush = [&] {
        store.writeBatch(batch, {}, {}, scan, now);
        batch.clear();
    };
    int n = 0;
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = QStringLiteral("Folder %1").arg(f, 3, 10, QLatin1Char('0'));
        batch << record(device, volume, QString(), folder, true, n++);
        for (int c = 0; c < kChildren; ++c) {
            batch << record(device, volume, folder, QStringLiteral("file %1 of %2.%3").arg(c).arg(f).arg(c % 3 ? "pdf" : "jpg"),
                            false, n++);
            // Only files are followed by this check, yet the count does not step over 2,000 on a
            // folder record. Each folder adds 2,001 records and leaves one more behind than the
            // last: 1 after the first folder, 100 after the hundredth.
            if (batch.size() == 2000)
                flush();
        }
    }
    // Writes the remainder, the last 100 of the 200,100 records, which never reach a full batch.
    flush();
    store.restoreSearchIndexes();
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, because Qt chooses its platform plugin
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench::BenchAppState core;
    AppState& app = core.app();

    auto* device = new Device(QStringLiteral("Bench Drive"), DeviceKind::externalHDD);
    auto* volume = new VolumeRecord(QStringLiteral("Bench Drive"));
    app.container().insert(device);
    app.container().insert(volume);
    volume->setDevice(device);
    // Set by hand, as the records go straight into the store and no scan counts them.
    device->setItemCount(kFolders * (kChildren + 1));
    app.container().save();
    const QString deviceID = device->idText(), volumeID = volume->idText();

    const auto w0 = Clock::now();
    writeCatalog(app.store(), deviceID, volumeID);
    std::printf("catalog of %d items written in %.0f ms\n", kFolders * (kChildren + 1), msSince(w0));

    DeviceBrowserView view(app, device->id());
    view.resize(1100, 700);
    view.show();
    QApplication::processEvents();
    BrowserModel& model = view.model();
    // A first, untimed load, so that the timed runs start with a view that has been shown and
    // filled once.
    wait(model.reload(app, deviceID));
    QApplication::processEvents();

    QSet<QString> open;
    for (int f = 0; f < kExpanded; ++f)
        open.insert(QStringLiteral("Folder %1").arg(f * (kFolders / kExpanded), 3, 10, QLatin1Char('0')));
    // Lists the parents in folder order, which iterating the QSet would not give. The leading null
    // string stands for the volume root, the same value writeCatalog passes as the parent of the
    // top folders; with the 20 names that makes 21 queries.
    const QStringList parents = [&] {
        QStringList out{QString()};
        for (int f = 0; f < kFolders; ++f) {
            const QString name = QStringLiteral("Folder %1").arg(f, 3, 10, QLatin1Char('0'));
            if (open.contains(name))
                out << name;
        }
        return out;
    }();

    std::vector<double> outline, queries;
    qsizetype shown = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Back to the collapsed outline, untimed.
        model.setExpanded({});
        wait(model.reload(app, deviceID));
        QApplication::processEvents();

        // Setting the open folders and allocating the image stay outside the timed span; filling
        // the image with white is inside it.
        model.setExpanded(open);
        QImage frame(view.outline()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        const auto t0 = Clock::now();
        wait(model.reload(app, deviceID));
        QApplication::processEvents(); // the view's rebuild and restored expansion
        frame.fill(Qt::white);
        view.outline()->viewport()->render(&frame);
        outline.push_back(msSince(t0));
        shown = model.rows().size();

        const auto q0 = Clock::now();
        qsizetype listed = 0;
        for (const QString& parent : parents) {
            QFuture<QList<CatalogRow>> f =
                app.store().children(deviceID, volumeID, parent, CatalogStore::BrowseSort::name, true, false);
            // Blocks without running events, so each query ends before the next is issued and no
            // event handling enters the base figure.
            f.waitForFinished();
            listed += f.result().size();
        }
        queries.push_back(msSince(q0));
        // Both sides should come to 40,100. A difference means the ratio compares unequal work, so
        // it is reported, but the run goes on.
        if (listed != shown)
            std::printf("warning: the queries listed %lld rows, the outline %lld\n", qlonglong(listed), qlonglong(shown));
    }
    const double ours = bench::percentile(outline, 0.5), base = bench::percentile(queries, 0.5);
    std::printf("outline reload, %d folders open (%lld rows)  median %8.1f ms   worst %8.1f ms\n", kExpanded,
                qlonglong(shown), ours, bench::percentile(outline, 1));
    std::printf("the same %lld children queries alone         median %8.1f ms   worst %8.1f ms\n",
                qlonglong(parents.size()), base, bench::percentile(queries, 1));
    std::printf("ratio outline / queries                      %8.2f\n", base > 0 ? ours / base : 0);
    return 0;
}
