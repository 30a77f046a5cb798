#pragma once
// Runs a catalog action for a command: reads its options from the
// declaration, runs it where it must run, and prints what it gave.
//
// Actions that only read run here on a headless application state that is
// never started (read-only while another process holds the catalog).
// Actions that write run here holding the catalog when no application
// runs, and in the application, over the session bus, when one does.
// Actions whose work outlives the command always run in the application,
// which is started in the background when none runs.
#include "CatalogAction.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace qm::cli {

struct ActionOutcome {
    int code = 0; // 0 answered, 1 failed or unreachable
    QJsonValue value;
    QString dialog;
    QString error;
    // A verification's problem files, once one ran; any makes the exit code 1.
    std::optional<QJsonArray> findings;
    // The answer refuses what was asked (exit code 1).
    bool refused = false;
    // Set when the action ran in this process.
    std::optional<ActionResult> local;
};

QString actionUsage(const ActionDeclaration& declaration);
// The title, what the parameters are and the summary sentence.
QString actionHelp(const ActionDeclaration& declaration);

// Reads the command's words into arguments. Returns nothing when they were
// read, else the exit code (0 after printing the help, 2 after a usage error).
// With `missingAllowed` a parameter without a default may be left out.
std::optional<int> readActionArguments(const ActionDeclaration& declaration, const QStringList& words,
                                       QVariantMap& arguments, bool& json, bool missingAllowed = false);

// "--desktop": hands the action to the application (started when none
// runs), which asks for what is missing and answers in a notification.
// Returns the exit code: 0 handed over, 1 not reached (said on stderr).
int runOnDesktop(const CatalogAction& action, const QVariantMap& arguments);

// Runs the action where it belongs; failures and the unreachable
// application come back with code 1 and the reason in `error`.
ActionOutcome runAction(const CatalogAction& action, const QVariantMap& arguments);

// The value on stdout (a text as it is, entities one a line: title, tab,
// subtitle), then a verification's problem files one a line (kind, tab,
// path, and for bit rot a tab and the copy note), the dialog on stderr
// unless it is the value or one of its lines; or, with json, {"value": ...,
// "dialog": ...} with "findings" after a verification. Returns the exit
// code: 1 when a verification found problems or the answer is a refusal.
int printOutcome(const ActionOutcome& outcome, bool json);

// For commands of their own: a headless application state over the
// configured catalog, or null after printing why not.
int withHeadlessApp(bool write, const std::function<int(ActionHost&)>& body);

// Runs the event loop until the future ends; its value, or nothing with
// the failure in `error`.
template <class T>
std::optional<T> waitFor(QFuture<T> future, QString& error)
{
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    try {
        return future.result();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("the action failed");
    }
    return std::nullopt;
}

} // namespace qm::cli
