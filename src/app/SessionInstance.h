#pragma once
// One running Quillmarsh per user session. The first process publishes its
// object on the session bus and then owns the name org.quillmarsh.Quillmarsh;
// a later one finds the name taken and hands its URLs and paths to the owner
// through Open(as) instead of opening the catalog a second time. An empty
// list asks the owner to show itself.
//
// Main thread only.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

class SessionInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quillmarsh.Quillmarsh")
public:
    static constexpr const char* serviceName = "org.quillmarsh.Quillmarsh";
    static constexpr const char* objectPath = "/org/quillmarsh/Quillmarsh";
    static constexpr int forwardTimeoutMs = 5000;

    explicit SessionInstance(const QDBusConnection& bus, QObject* parent = nullptr);
    ~SessionInstance() override;

    // Publishes the object, then asks for the name: true when this process
    // is now the one instance. False when another owns it or there is no bus.
    bool claim();

    // The process that owns the name, if any process does.
    static std::optional<qint64> ownerProcess(const QDBusConnection& bus);
    // Hands the items to the owner; false with the reason in `failure`.
    static bool forward(const QDBusConnection& bus, const QStringList& items, QString& failure);
    // The same, but the owner drops the items when they reach it after the
    // caller has stopped waiting (`waitMs`, a stopped owner that wakes up
    // later among the reasons): false then means nothing was done, ever.
    static bool forwardWithin(const QDBusConnection& bus, const QStringList& items, int waitMs, QString& failure);

    // Paths made absolute (against the current folder); URLs kept as given.
    static QStringList absoluteItems(const QStringList& items);
    // Whether the text is a URL (a scheme, then ":") rather than a path.
    static bool isURL(const QString& item);

public slots:
    Q_SCRIPTABLE void Open(const QStringList& items);
    // Open, unless the wall clock has passed `deadlineMs` (milliseconds
    // since 1970) when it arrives.
    Q_SCRIPTABLE void OpenBefore(const QStringList& items, qint64 deadlineMs);

signals:
    void received(const QStringList& items);

private:
    QDBusConnection bus_;
    bool registered_ = false;
};

} // namespace qm
