#pragma once
// What the command line asks of the running application on the session bus,
// beside the URLs and paths it hands over: a folder to scan with its options,
// a backup, a restore to stage. Each request is answered with what came of
// it, 0 and what was done or 1 and why not, so that the command says what
// happened instead of only that it handed something over. Ping answers at
// once from the main thread: a command asks it first, and an application
// that does not answer within a few seconds is named, not waited for.
//
// A folder to scan is the user's consent to catalogue its volume: an unknown
// volume is registered as the command line registers it when no application
// runs, and the scan is queued with the options asked for.
//
// Main thread only.
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace qm {

class AppState;

// One answer: 0 done (`message` says what), 1 refused or failed (`message`
// says why).
struct InstanceAnswer {
    int code = 0;
    QString message;
};

class InstanceRequests : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quillmarsh.Quillmarsh.Requests")
public:
    static constexpr const char* objectPath = "/Requests";
    static constexpr const char* interfaceName = "org.quillmarsh.Quillmarsh.Requests";
    // How long a command waits for the application to answer at all.
    static constexpr int answerTimeoutMs = 3000;

    InstanceRequests(AppState& app, const QDBusConnection& bus, QObject* parent = nullptr);
    ~InstanceRequests() override;
    bool publish();

    // What the application answers to a scan of `path` (an absolute folder)
    // with `profile` (a profile's raw value, or empty for the usual options).
    static InstanceAnswer scanFolder(AppState& app, const QString& path, const QString& profile);

    // The client side: whether the application's main thread answers within
    // `answerTimeoutMs`.
    static bool ping(const QDBusConnection& bus, QString& failure);
    // Calls one request; false with `failure` when there was no answer
    // within `timeoutMs` (-1: as long as it takes).
    static bool call(const QDBusConnection& bus, const QString& method, const QVariantList& arguments,
                     int timeoutMs, InstanceAnswer& answer, QString& failure);

public slots:
    Q_SCRIPTABLE int Ping();
    Q_SCRIPTABLE int ScanFolder(const QString& path, const QString& profile, QString& message);
    // The answer is sent when the backup has been written.
    Q_SCRIPTABLE int BackUp(QString& message);
    // Answers, then relaunches to apply the restore.
    Q_SCRIPTABLE int StageRestore(const QString& path, QString& message);

private:
    AppState& app_;
    QDBusConnection bus_;
    bool published_ = false;
};

} // namespace qm
