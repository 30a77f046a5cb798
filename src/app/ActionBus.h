#pragma once
// The catalog actions on the session bus: the running application answers
// Run(name, arguments) on /Actions, so a command that writes the catalog,
// or whose work outlives it, runs in the process that holds the catalog.
// The reply is delayed until the action ends, however long it takes.
// RunOnDesktop(name, arguments) is the desktop entry's way in: it answers at
// once and leaves the action (with its questions and its notification) to
// the desktop runner.
//
// Main thread only.
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QList>

#include <functional>

namespace qm {

class ActionHost;
struct CatalogAction;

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
    // Hands the action to the application to run from the desktop; false
    // with `failure` when it cannot be reached or knows no such action.
    static bool callOnDesktop(const QDBusConnection& bus, const QString& name, const QVariantMap& arguments,
                              QString& failure);

    // Until `release()`, calls wait unanswered: an application that has
    // just started answers only once it knows which drives are connected,
    // or a drive it has not looked at yet would read as offline.
    void hold() { held_ = true; }
    void release();

    using DesktopRunner = std::function<void(const CatalogAction&, const QVariantMap&)>;
    // Without one, RunOnDesktop refuses.
    void setDesktopRunner(DesktopRunner runner) { desktopRunner_ = std::move(runner); }

public slots:
    Q_SCRIPTABLE int Run(const QString& name, const QVariantMap& arguments, QString& value, QString& dialog,
                         QString& error);
    // 0 handed over (the action runs after the reply), 2 no such action or no runner.
    Q_SCRIPTABLE int RunOnDesktop(const QString& name, const QVariantMap& arguments, QString& error);

private:
    ActionHost& host_;
    QDBusConnection bus_;
    bool published_ = false;
    DesktopRunner desktopRunner_;
    bool held_ = false;
    QList<std::function<void()>> waiting_; // runs held back by hold()
};

} // namespace qm
