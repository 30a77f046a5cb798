#pragma once
// A session bus of the test's own: a dbus-daemon started for it and ended
// with it, so that an application started by the test is found there and
// nowhere else.
#include <QProcess>
#include <QString>

namespace qm::test {

class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus()
    {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    // The bus's address; empty, with the reason in `why`, when no daemon
    // could be started.
    QString start(QString& why)
    {
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000)) {
            why = QStringLiteral("dbus-daemon could not be started");
            return {};
        }
        for (int i = 0; i < 50 && !daemon_.canReadLine(); ++i)
            daemon_.waitForReadyRead(100);
        const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
        if (address.isEmpty())
            why = QStringLiteral("dbus-daemon gave no address");
        return address;
    }

private:
    QProcess daemon_;
};

} // namespace qm::test
