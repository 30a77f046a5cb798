#pragma once
// The process that owns the application's name on a test's private bus.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QString>

#include <optional>

namespace qm::test {

inline std::optional<qint64> instanceOwner(QDBusConnection& connection)
{
    if (!connection.interface())
        return std::nullopt;
    const QString name = QStringLiteral("org.quillmarsh.Quillmarsh");
    if (!connection.interface()->isServiceRegistered(name).value())
        return std::nullopt;
    return qint64(connection.interface()->servicePid(name).value());
}

} // namespace qm::test
