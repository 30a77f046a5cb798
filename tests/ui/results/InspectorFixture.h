#pragma once
// AppState over a catalog folder of the test's own, with a desktop that
// records what it was asked (and answers the tool, application-folder and
// launch questions as the test sets), and helpers that write fixture items
// through the real writer.
#include "AppFakes.h"

#include "AppState.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "Device.h"
#include "RegistryStore.h"
#include "TempDir.h"
#include "TestItems.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {

class ToolDesktop final : public Desktop {
public:
    bool open(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    void reveal(const QStringList& paths) override { revealed << paths; }
    void copyText(const QString& text) override { copied << text; }
    std::optional<QStringList> choose(const FileChooser&) override { return std::nullopt; }
    bool isApplicationActive() const override { return false; }
    std::optional<QByteArray> runTool(const QString& name, const QStringList& arguments, double timeout) override
    {
        tools << (name + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
        EXPECT_GT(timeout, 0);
        return toolOutput;
    }
    QStringList applicationFolders() const override { return appFolders; }
    bool launch(const QString& program, const QStringList& arguments) override
    {
        launched << (QStringList{program} + arguments);
        return true;
    }

    std::optional<QByteArray> toolOutput;
    QStringList appFolders;
    QList<QUrl> opened;
    QStringList revealed, copied, tools;
    QList<QStringList> launched;
};

class InspectorFixture : public ::testing::Test {
protected:
    AppState& app()
    {
        if (!state) {
            AppState::Options o;
            o.directory = dir.file(QStringLiteral("Catalog"));
            o.testHost = false;
            o.headless = true;
            o.defaults = &defaults;
            o.scheduler = scheduler;
            o.desktop = desktop;
            o.notificationBus = QDBusConnection(QStringLiteral("qm-no-bus"));
            o.makeMonitor = [] { return fixedMonitor(); };
            state = std::make_unique<AppState>(o);
        }
        return *state;
    }

    Device* addDevice(const QString& label, DeviceKind kind, const QString& location = {})
    {
        auto* d = new Device(label, kind);
        d->setLocation(location);
        app().container().insert(d);
        EXPECT_TRUE(app().container().save());
        app().refreshDeviceCache();
        return d;
    }

    // Writes the records as one scan of their device; returns their ids in order.
    QList<int64_t> write(const QList<ItemRecord>& records)
    {
        CatalogStore& store = app().store();
        const int64_t scan = store.newScanNo(records.front().deviceID);
        store.writeBatch(records, {}, {}, scan, QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
        QList<int64_t> ids;
        for (const ItemRecord& r : records) {
            const auto children = store.existingChildren(r.deviceID, r.volumeID, r.parent);
            ids << children.value(r.name).id;
        }
        return ids;
    }

    static QByteArray jpeg(QColor colour)
    {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(colour);
        QPainter p(&image);
        p.setBrush(colour.darker(160));
        p.drawEllipse(QRect(40, 20, 80, 80));
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return bytes;
    }

    TempDir dir;
    Defaults defaults{dir.file(QStringLiteral("settings.conf"))};
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<ToolDesktop> desktop = std::make_shared<ToolDesktop>();
    std::unique_ptr<AppState> state;
};

} // namespace qm::test
