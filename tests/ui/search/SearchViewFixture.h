#pragma once
// The core's fixture (an AppState on a catalog folder of the test's own,
// with time, the desktop and the drive monitor faked), plus the few helpers
// the search views' tests share: catalog items written through the real
// writer and a settling of queued calls.
#include "AppCoreFixture.h"

#include "CatalogStore.h"
#include "TestItems.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qm::test {

class SearchViewFixture : public AppCoreFixture {
protected:
    void writeItems(const QString& device, const QStringList& paths, ItemKind kind = ItemKind::document)
    {
        QList<ItemRecord> batch;
        for (const QString& p : paths)
            batch << itemRecord(device, QStringLiteral("VOLUME-1"), p, kind, 1000);
        app().store().writeBatch(batch, {}, {}, app().store().newScanNo(device),
                                 QDateTime::fromSecsSinceEpoch(1'705'000'000, QTimeZone::utc()));
    }
    // Runs queued calls (the sheet clears its sync flag with one) and the
    // deletion of replaced editors.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

} // namespace qm::test
