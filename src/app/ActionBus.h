#pragma once
// The catalog actions on the session bus: the running application answers
// Run(name, arguments) on /Actions, so a command that writes the catalog,
// or whose work outlives it, runs in the process that holds the catalog.
// The reply is delayed until the action ends, however long it takes.
//
// Main thread only.
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace qm {

class ActionHost;

// What one run answered: 0 done, 1 the action failed (`error` says why),
// 2 no such action or arguments it cannot take.
struct ActionReply {
    int code = 0;
    QString valueJSON; // {"value": ...}
    QString dialog;
    QString error;
};

class ActionBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quillmarsh.Quillmarsh.Actions")
public:
    static constexpr const char* objectPath = "/Actions";
    static constexpr const char* interfaceName = "org.quillmarsh.Quillmarsh.Actions";

    ActionBus(ActionHost& host, const QDBusConnection& bus, QObject* parent = nullptr);
    ~ActionBus() override;
    bool publish();

    // Runs the action in the process that owns the application's name;
    // false with `failure` when it cannot be reached.
    static bool call(const QDBusConnection& bus, const QString& name, const QVariantMap& arguments,
                     ActionReply& reply, QString& failure);

public slots:
    Q_SCRIPTABLE int Run(const QString& name, const QVariantMap& arguments, QString& value, QString& dialog,
                         QString& error);

private:
    ActionHost& host_;
    QDBusConnection bus_;
    bool published_ = false;
};

} // namespace qm
