/*
 * Serves catalog actions on the session bus and makes the client calls that reach them from
 * another process. A served call looks up its action by name, then starts it or, while the bus is
 * held, queues a closure that release() runs in order of arrival. Run sends its reply as a
 * separate message once the action's future ends, whereas RunOnDesktop replies at once and leaves
 * the work to the runner. Both client functions turn a bus error or a reply of the wrong length
 * into a failure text.
 */
#include "ActionBus.h"

#include "CatalogAction.h"
#include "SessionInstance.h"
#include "WhileAlive.h"

#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <climits>
#include <utility>

namespace qm {

namespace {

QString jsonText(const ActionResult& r)
{
    // A document holds an object or an array, never a lone text: the value
    // travels as a member of an object, with a verification's findings.
    QJsonObject o{{QStringLiteral("value"), r.value.toJson()}};
    if (r.findings)
        o.insert(QStringLiteral("findings"), *r.findings);
    if (r.refused)
        o.insert(QStringLiteral("refused"), true);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

ActionBus::ActionBus(ActionHost& host, const QDBusConnection& bus, QObject* parent)
    : QObject(parent), host_(host), bus_(bus)
{
}

ActionBus::~ActionBus()
{
    // Only a successful publish() is undone, so a path this object failed to claim is left alone.
    if (published_)
        bus_.unregisterObject(QString::fromLatin1(objectPath));
}

bool ActionBus::publish()
{
    published_ = bus_.isConnected()
                 && bus_.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots);
    return published_;
}

int ActionBus::Run(const QString& name, const QVariantMap& arguments, QString& value, QString& dialog, QString& error)
{
    const CatalogAction* action = CatalogActions::named(name);
    if (!action) {
        error = QStringLiteral("no action named \"%1\"").arg(name);
        return 2;
    }
    // From here Qt ignores the return value and the out parameters, and the caller waits until
    // `answer` sends a message. The request and the connection are copied now because QDBusContext
    // offers them only during the call.
    setDelayedReply(true);
    const QDBusMessage request = message();
    QDBusConnection bus = connection();
    const auto answer = [bus, request](int code, const QString& v, const QString& d, const QString& e) {
        // The order is that of the slot's signature, return value first and then the out
        // parameters; call() reads the four by position.
        bus.send(request.createReply({code, v, d, e}));
    };
    const auto start = [this, action, arguments, answer] {
        QFuture<ActionResult> running;
        // An exception thrown before there is a future must be answered here, or the caller would
        // go on waiting.
        try {
            running = action->perform(host_, CatalogActions::withDefaults(action->declaration, arguments));
        } catch (const std::exception& e) {
            answer(1, QString(), QString(), QString::fromUtf8(e.what()));
            return;
        }
        // A failure skips then() and goes to the first handler that matches: the one for
        // std::exception passes on its text, the last takes anything else.
        running
            .then(appContext(),
                whileAlive(
                    this, [answer](const ActionResult& r) { answer(0, jsonText(r), r.dialog, QString()); }))
            .onFailed(appContext(),
                whileAlive(this,
                    [answer](const std::exception& e) { answer(1, QString(), QString(), QString::fromUtf8(e.what())); }))
            .onFailed(appContext(),
                whileAlive(this, [answer]() { answer(1, QString(), QString(), QStringLiteral("the action failed")); }));
    };
    if (held_)
        waiting_.append(start);
    else
        start();
    return 0;
}

void ActionBus::release()
{
    // The flag and the list are reset before the loop, so a call that arrives while these run
    // starts directly and cannot change the list being walked.
    held_ = false;
    const QList<std::function<void()>> waiting = std::exchange(waiting_, {});
    for (const std::function<void()>& run : waiting)
        run();
}

int ActionBus::RunOnDesktop(const QString& name, const QVariantMap& arguments, QString& error)
{
    const CatalogAction* action = CatalogActions::named(name);
    if (!action || !desktopRunner_) {
        error = action ? QStringLiteral("actions cannot be run from the desktop here")
                       : QStringLiteral("no action named \"%1\"").arg(name);
        return 2;
    }
    // After the reply: the runner may ask in a dialog, which waits for the user.
    QPointer<ActionBus> self(this);
    // The runner is looked up again when the closure runs, since that may be long after the check
    // above.
    const auto start = [self, action, arguments] {
        if (self && self->desktopRunner_)
            self->desktopRunner_(*action, arguments);
    };
    if (held_)
        waiting_.append(start);
    else
        QTimer::singleShot(0, this, start);
    return 0;
}

bool ActionBus::callOnDesktop(const QDBusConnection& bus, const QString& name, const QVariantMap& arguments,
                              QString& failure)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(SessionInstance::serviceName),
                                                       QString::fromLatin1(objectPath),
                                                       QString::fromLatin1(interfaceName), QStringLiteral("RunOnDesktop"));
    call << name << arguments;
    const QDBusMessage answer = bus.call(call);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        failure = answer.errorMessage();
        return false;
    }
    const QList<QVariant> a = answer.arguments();
    // The return code and the one out parameter, `error`, make two values.
    if (a.size() != 2) {
        failure = QStringLiteral("the running Quillmarsh gave an answer of the wrong shape");
        return false;
    }
    if (a[0].toInt() != 0) {
        failure = a[1].toString();
        return false;
    }
    return true;
}

bool ActionBus::call(const QDBusConnection& bus, const QString& name, const QVariantMap& arguments,
                     ActionReply& reply, QString& failure)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(SessionInstance::serviceName),
                                                       QString::fromLatin1(objectPath),
                                                       QString::fromLatin1(interfaceName), QStringLiteral("Run"));
    call << name << arguments;
    // An import or a sample catalog may take minutes; the default 25 s would cut it off.
    const QDBusMessage answer = bus.call(call, QDBus::Block, INT_MAX);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        failure = answer.errorMessage();
        return false;
    }
    const QList<QVariant> a = answer.arguments();
    if (a.size() != 4) {
        failure = QStringLiteral("the running Quillmarsh gave an answer of the wrong shape");
        return false;
    }
    reply.code = a[0].toInt();
    reply.valueJSON = a[1].toString();
    reply.dialog = a[2].toString();
    reply.error = a[3].toString();
    // True means only that an answer came: an unknown name gives true with code 2 here, but false
    // in callOnDesktop.
    return true;
}

} // namespace qm
