/*
 * Gathers an action's missing arguments through dialogs, starts it, and routes its result or error
 * to one shared answer function. Exceptions thrown while starting are caught on the spot, while
 * those carried by the future arrive through its continuations, which run on the application's
 * context and are tied to the notifier's life.
 */
#include "DesktopActionRun.h"

#include "CatalogAction.h"
#include "Desktop.h"
#include "NotificationService.h"
#include "WhileAlive.h"

#include <QPointer>

namespace qm::DesktopActionRun {

void run(ActionHost& host, Desktop& desktop, NotificationService& notifier, const CatalogAction& action,
         QVariantMap arguments)
{
    const ActionDeclaration& d = action.declaration;
    for (const ActionParameter& p : d.parameters) {
        // An argument already given is never asked for again, and a default is left for
        // withDefaults to fill in below.
        if (p.defaultValue.isValid() || arguments.contains(p.name))
            continue;
        TextQuestion question;
        question.title = d.title;
        question.label = p.description.isEmpty() ? p.title : p.title + u'\n' + p.description;
        const std::optional<QString> answer = desktop.askText(question);
        if (!answer)
            return;
        arguments.insert(p.name, *answer);
    }
    const QString title = d.title;
    QPointer<NotificationService> target(&notifier);
    // Without a notification server the answer is shown in a dialog.
    Desktop* shown = &desktop;
    const auto answer = [target, shown, title](const QString& text) {
        target->post(title, text, {}, [shown, title, text] {
            shown->confirm(Confirmation{title, text, {QStringLiteral("OK")}});
        });
    };
    QFuture<ActionResult> running;
    try {
        running = action.perform(host, CatalogActions::withDefaults(d, arguments));
    } catch (const std::exception& e) {
        answer(QString::fromUtf8(e.what()));
        return;
    }
    // The order matters: the first handler takes standard exceptions with their text, and the last
    // takes whatever else was thrown, which has no message to show.
    running
        .then(appContext(), whileAlive(&notifier, [answer](const ActionResult& r) { answer(r.dialog); }))
        .onFailed(appContext(),
            whileAlive(&notifier, [answer](const std::exception& e) { answer(QString::fromUtf8(e.what())); }))
        .onFailed(appContext(), whileAlive(&notifier, [answer] { answer(QStringLiteral("The action failed.")); }));
}

} // namespace qm::DesktopActionRun
