/*
 * Stands in for the desktop's file manager, so that a test can see which files the application
 * asked to have shown. Creating it claims the well-known name on the given bus and destroying it
 * gives the name up; `registered` tells whether the claim worked.
 */
#pragma once
// A file manager on a private bus: records every ShowItems call and answers it.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

namespace qm::test {

class FakeFileManager final : public QDBusVirtualObject {
public:
    explicit FakeFileManager(QDBusConnection bus) : bus_(std::move(bus))
    {
        // The object comes first, so whoever sees the name appear finds something behind it.
        registered = bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), this)
                     && bus_.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~FakeFileManager() override
    {
        bus_.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false leaves other calls to Qt, which answers them with an error.
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        if (!message.arguments().isEmpty())
            shown.append(message.arguments().front().toStringList());
        connection.send(message.createReply());
        return true;
    }

    bool registered = false;
    QList<QStringList> shown; // the URIs of each call

private:
    QDBusConnection bus_;
};

} // namespace qm::test
