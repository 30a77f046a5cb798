#pragma once
// The core's fixture (AppState over a catalog folder of the test's own, its
// desktop recording what it was asked), with helpers that write fixture
// items through the real writer.
#include "AppCoreFixture.h"

#include "CatalogStore.h"
#include "TestItems.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {

class InspectorFixture : public AppCoreFixture {
protected:
    InspectorFixture() { desktop = fakeDesktop; }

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

    std::shared_ptr<FakeDesktop> fakeDesktop = std::make_shared<FakeDesktop>();
};

} // namespace qm::test
