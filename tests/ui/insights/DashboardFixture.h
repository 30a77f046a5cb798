/*
 * Lets a test decide when each dashboard figure arrives and whether it arrives at all. A request
 * to the source parks an unfinished promise at the back of a queue and hands out its future;
 * answer() and fail() complete the oldest one. The queue must not be empty at that point, as
 * front() on an empty deque is undefined. The source is held by shared pointer, so the test and
 * the view under test can use the same one.
 */
#pragma once
// The dashboard over an application core on a catalog folder of the test's
// own, with a catalog source whose answers the test gives one by one.
#include "AppCoreFixture.h"

#include "DashboardModel.h"
#include "Device.h"
#include "RegistryStore.h"

#include <QPromise>

#include <deque>
#include <memory>

namespace qm::test {

class HeldDashboardSource final : public DashboardSource {
public:
    QFuture<CatalogStore::FileTotals> singleDeviceStats() override { return hold(single); }
    QFuture<RiskReport> riskReport(const QHash<QString, QString>& l, const QSet<QString>& s) override
    {
        // Overwritten by each request, so a test sees the arguments of the latest one.
        labels = l;
        stale = s;
        return hold(risk);
    }
    QFuture<CatalogStore::FileTotals> lossIfDeviceFails(const QString& id) override
    {
        lossAsked << id;
        return hold(loss);
    }

    template <class T>
    static void answer(std::deque<std::shared_ptr<QPromise<T>>>& queue, const T& value)
    {
        auto p = queue.front();
        queue.pop_front();
        p->addResult(value);
        p->finish();
    }
    template <class T>
    static void fail(std::deque<std::shared_ptr<QPromise<T>>>& queue)
    {
        auto p = queue.front();
        queue.pop_front();
        p->setException(std::make_exception_ptr(std::runtime_error("interrupted")));
        p->finish();
    }

    std::deque<std::shared_ptr<QPromise<CatalogStore::FileTotals>>> single, loss;
    std::deque<std::shared_ptr<QPromise<RiskReport>>> risk;
    QHash<QString, QString> labels;
    QSet<QString> stale;
    QStringList lossAsked;

private:
    template <class T>
    static QFuture<T> hold(std::deque<std::shared_ptr<QPromise<T>>>& queue)
    {
        auto p = std::make_shared<QPromise<T>>();
        // Started but not finished, so the future reads as running until the test completes it.
        p->start();
        queue.push_back(p);
        return p->future();
    }
};

class DashboardFixture : public AppCoreFixture {
protected:
    // Two connections by default keep a device off the list of those seen only once.
    Device* addDevice(const QString& label, DeviceKind kind = DeviceKind::externalHDD, int64_t connects = 2)
    {
        auto* d = new Device(label, kind);
        d->setConnectCount(connects);
        app().container().insert(d);
        EXPECT_TRUE(app().container().save());
        return d;
    }

    std::shared_ptr<HeldDashboardSource> source = std::make_shared<HeldDashboardSource>();
};

} // namespace qm::test
