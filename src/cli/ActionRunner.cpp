/*
 * Turns a command's words into action arguments, chooses the process that runs the action, and
 * turns the result into terminal output and an exit code. readActionArguments fills a map that
 * runAction passes on, either to runHere, which builds an AppState in this process, or to forward,
 * which sends it over the session bus. Both fill the same ActionOutcome, so printOutcome need not
 * know where the action ran. Usage, help and parse errors are built from one ActionDeclaration and
 * so stay in step. Findings and refusals become exit code 1 only when the outcome is printed.
 */
#include "ActionRunner.h"

#include "CatalogWriteLock.h"
#include "CommandLine.h"
#include "LineText.h"
#include "SearchIndexRenewal.h"

#include "ActionBus.h"
#include "AppState.h"
#include "CatalogFolderLock.h"
#include "CatalogSearch.h"
#include "DebugLog.h"
#include "DriveMonitor.h"
#include "InstanceHandover.h"
#include "InstanceRequests.h"
#include "SearchAccelerator.h"
#include "VolumeProbe.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>
#include <QThread>

namespace qm::cli {

namespace {

// In milliseconds. The failure text in startApplication spells this limit out as 10 seconds, so
// the two must change together.
constexpr int startWaitMs = 10000;

QString optionWord(const ActionParameter& p)
{
    return QStringLiteral("--") + p.option;
}

// The first that applies wins: the declared placeholder, then the permitted values, then a word
// for the type. The values "all" and "onlineOnly" give "all|onlineOnly"; a parameter named "query"
// that has neither and is no integer or file gives "QUERY".
QString placeholder(const ActionParameter& p)
{
    if (!p.placeholder.isEmpty())
        return p.placeholder;
    if (!p.values.isEmpty())
        return p.values.join(u'|');
    switch (p.type) {
    case ActionParameterType::integer: return QStringLiteral("N");
    case ActionParameterType::file: return QStringLiteral("FILE");
    default: return p.name.toUpper();
    }
}

// Starts `quillmarsh --background` and waits for it to take the name.
bool startApplication(const QDBusConnection& bus, QString& failure)
{
    if (!bus.isConnected()) {
        failure = QStringLiteral("there is no session bus to reach the application on");
        return false;
    }
    // The same executable is started detached, so it goes on running after this command has ended.
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("--background")})) {
        failure = QStringLiteral("could not start Quillmarsh");
        return false;
    }
    QDeadlineTimer deadline(startWaitMs);
    // A successful start only means that the process exists. It can be called once runningInstance
    // finds it, so that is asked again about every 100 ms.
    while (!deadline.hasExpired()) {
        if (runningInstance(bus))
            return true;
        QThread::msleep(100);
    }
    failure = QStringLiteral("Quillmarsh did not come up within 10 seconds");
    return false;
}

// File arguments are read by the application, whose current folder is not ours.
QVariantMap absoluteFiles(const ActionDeclaration& d, QVariantMap arguments)
{
    // Only arguments that were given are changed; without the contains test, operator[] would
    // insert an empty entry for a missing name. From the folder /tmp, "a.txt" is sent as
    // "/tmp/a.txt".
    for (const ActionParameter& p : d.parameters)
        if (p.type == ActionParameterType::file && arguments.contains(p.name))
            arguments[p.name] = QFileInfo(arguments[p.name].toString()).absoluteFilePath();
    return arguments;
}

// Has the running application do the work and copies its reply into an outcome. `local` stays
// unset, since the ActionResult lives in the other process.
ActionOutcome forward(const QDBusConnection& bus, const CatalogAction& action, const QVariantMap& arguments)
{
    ActionOutcome o;
    ActionReply reply;
    QString failure;
    // The action's own answer may take minutes; an application that does
    // not answer at all is named at once instead.
    if (!InstanceRequests::ping(bus, failure)) {
        o.code = 1;
        o.error = QStringLiteral("The running Quillmarsh (process %1) does not answer on the session bus (%2); "
                                 "nothing was done.")
                      .arg(runningInstance(bus).value_or(0))
                      .arg(failure);
        return o;
    }
    if (!ActionBus::call(bus, action.declaration.commandName, absoluteFiles(action.declaration, arguments), reply,
                         failure)) {
        o.code = 1;
        o.error = QStringLiteral("Could not reach the running Quillmarsh: ") + failure;
        return o;
    }
    // Every nonzero reply code becomes 1, so a reply of 3 gives 1 here.
    o.code = reply.code == 0 ? 0 : 1;
    // Text that does not parse as an object gives an empty one, which leaves the value undefined,
    // the findings unset and `refused` false.
    const QJsonObject answer = QJsonDocument::fromJson(reply.valueJSON.toUtf8()).object();
    o.value = answer.value(QStringLiteral("value"));
    // An empty list is kept apart from none at all: printOutcome writes "findings" into the JSON
    // whenever the optional is set, even for an empty array.
    if (answer.contains(QStringLiteral("findings")))
        o.findings = answer.value(QStringLiteral("findings")).toArray();
    o.refused = answer.value(QStringLiteral("refused")).toBool();
    o.dialog = reply.dialog;
    o.error = reply.error;
    return o;
}

// Returns null with the reason in `failure` when an AppStartError is thrown; any other exception
// passes through to the caller.
std::unique_ptr<AppState> makeState(bool write, QString& failure)
{
    AppState::Options options;
    options.headless = true;
    options.readOnlyBesideHolder = !write;
    // The monitor is never started here: it holds the mounts as they are
    // now, read once the registry can say where its volumes were seen.
    options.makeMonitor = [] { return std::make_unique<DriveMonitor>(); };
    try {
        auto state = std::make_unique<AppState>(std::move(options));
        state->monitor().setVolumes(
            VolumeProbe::currentVolumes(DriveMonitor::probeBudgetSeconds, state->knownMountPaths()));
        // A command that reads answers from the search index file when it
        // holds the catalog as it is now.
        if (!write)
            if (std::shared_ptr<SearchAccelerator> fromFile = SearchAccelerator::fromFile(state->store()))
                state->catalogSearch().setAccelerator(std::move(fromFile));
        return state;
    } catch (const AppStartError& e) {
        failure = e.message();
    }
    return nullptr;
}

// Runs the action in this process. With `write` it first waits for other writers, and the renewal
// follows the store before the action and checks it afterwards; a reading action skips all three
// steps.
ActionOutcome runHere(const CatalogAction& action, const QVariantMap& arguments, bool write)
{
    ActionOutcome o;
    // Ends last, once the state has closed its stores.
    SearchIndexRenewal renewal;
    if (write) {
        // Wait as every writing command does for a scan or an import of
        // another process; the state takes the lock over at once.
        int code = 0;
        std::unique_ptr<CatalogFolderLock> lock =
            takeCatalogLock(action.declaration.commandName, QStringLiteral("nothing was changed"), code);
        if (!lock) {
            // The code is passed on as it came, so a wait that was given up ends in 3 and not in
            // 1. takeCatalogLock has already printed the cause; the error adds only the closing
            // line.
            o.code = code;
            o.error = QStringLiteral("nothing was changed");
            return o;
        }
    }
    QString failure;
    std::unique_ptr<AppState> state = makeState(write, failure);
    if (!state) {
        o.code = 1;
        o.error = failure;
        return o;
    }
    if (write)
        renewal.follow(state->store());
    // waitFor turns an exception from the action into an empty result with its text in o.error,
    // which is why the failure branch below sets only the code. The action works on *state, so the
    // state must live until the future has ended.
    std::optional<ActionResult> r = waitFor(action.perform(*state, arguments), o.error);
    // Comes before the test for failure, because an action that threw may already have changed the
    // store.
    if (write)
        renewal.check(state->store());
    if (!r) {
        o.code = 1;
        return o;
    }
    o.value = r->value.toJson();
    o.dialog = r->dialog;
    o.findings = r->findings;
    o.refused = r->refused;
    // Moved last, since the lines above still read from r.
    o.local = std::move(r);
    return o;
}

} // namespace

// Only a positional parameter without a default stands bare; the rest is in brackets. A command
// "find" with a required "query" and an integer option "limit" gives "usage: quillmarsh find QUERY
// [--limit N] [--json]".
QString actionUsage(const ActionDeclaration& d)
{
    QString usage = QStringLiteral("usage: quillmarsh ") + d.commandName;
    for (const ActionParameter& p : d.parameters) {
        if (p.positional && p.defaultValue.isValid())
            usage += QStringLiteral(" [") + placeholder(p) + u']';
        else if (p.positional)
            usage += u' ' + placeholder(p);
        else if (p.type == ActionParameterType::boolean)
            usage += QStringLiteral(" [") + optionWord(p) + u']';
        else
            usage += QStringLiteral(" [") + optionWord(p) + u' ' + placeholder(p) + u']';
    }
    // readActionArguments handles --json itself, so it is added here and not taken from the
    // parameters.
    return usage + QStringLiteral(" [--json]");
}

QString actionHelp(const ActionDeclaration& d)
{
    QString summary = d.summary;
    // A summary may name a parameter as "${query}"; the mark is replaced with the same placeholder
    // the usage line shows.
    for (const ActionParameter& p : d.parameters)
        summary.replace(QStringLiteral("${") + p.name + u'}', placeholder(p));
    // One column for every argument and option, whatever its length.
    const auto line = [](const QString& word, const QString& text) {
        // The text starts after 21 characters: two spaces and the word, padded to 20, then one
        // space. "--limit N" makes 11 characters and is padded. A word of 18 just fits; one of 19
        // makes 21 and gets a line of its own.
        const QString start = QStringLiteral("  ") + word;
        // A long word ("--filter all|onlineOnly|...") has its text below it.
        if (start.size() > 20)
            return start + u'\n' + QString(21, u' ') + text + u'\n';
        return start.leftJustified(20) + u' ' + text + u'\n';
    };
    // Must stay as wide as the indent inside the lambda, or the descriptions no longer line up
    // with the text above them.
    const QString indent(21, u' ');
    QString help = d.title + QStringLiteral(": ") + summary + QStringLiteral("\n\n");
    for (const ActionParameter& p : d.parameters) {
        if (p.type == ActionParameterType::boolean) {
            // The option says what giving it does ("--no-clipboard" turns
            // a default of true off), never the default it changes.
            help += line(optionWord(p), p.description.isEmpty() ? p.title : p.description);
            continue;
        }
        QString text = p.title;
        // A default that reads as empty text is left out, as "(default )" would tell the user
        // nothing.
        if (p.defaultValue.isValid() && !p.defaultValue.toString().isEmpty())
            text += QStringLiteral(" (default ") + p.defaultValue.toString() + u')';
        help += line(p.positional ? placeholder(p) : optionWord(p) + u' ' + placeholder(p), text);
        if (!p.description.isEmpty())
            help += indent + p.description + u'\n';
    }
    help += line(QStringLiteral("--json"), QStringLiteral("print {\"value\": ..., \"dialog\": ...}"));
    help += line(QStringLiteral("--desktop"), QStringLiteral("run it in the application as the desktop entry does: what"));
    help += indent + QStringLiteral("is missing is asked for, the answer shown as a notification\n");
    help += QStringLiteral("\nExit codes: 0 answered, 1 failed");
    // The notes hang on names: this one on a parameter called "device", the next two on the
    // command names "scan" and "verify". Renaming one of these in a declaration drops its note
    // without any error.
    if (d.parameter(QStringLiteral("device")))
        help += QStringLiteral(" or the drive matches no catalogued drive");
    help += QStringLiteral(", 2 usage error.\n");
    if (d.commandName == QLatin1String("scan"))
        help += QStringLiteral("It also exits 1 when the drive given is offline or its rules turn scanning off:\n"
                               "nothing was started.\n");
    if (d.commandName == QLatin1String("verify"))
        help += QStringLiteral("It also exits 1 when the verification found problems: each is one line after the\n"
                               "summary (kind, tab, path), and \"findings\" lists them in the JSON.\n");
    return help;
}

// The loop reads the options and gathers the free words; after it the free words become the
// positional value. Options are matched by `option` but stored under `name`, and a repeated one
// overwrites the earlier value. Defaults are filled in at the very end, so after an early return
// `arguments` may be partly filled and must not be used.
std::optional<int> readActionArguments(const ActionDeclaration& d, const QStringList& words, QVariantMap& arguments,
                                       bool& json, bool missingAllowed)
{
    const QString usage = actionUsage(d);
    QStringList free;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& a = words[i];
        // A word with a single dash, such as "-5", counts as free. After a bare "--" every word
        // does, so a query can itself begin with two dashes.
        if (optionsEnded || !a.startsWith(QLatin1String("--"))) {
            free << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Words are read in order, so a usage error in an earlier word is reported before the help
        // is reached.
        if (isHelpOption(a))
            return printHelp(usage, actionHelp(d));
        if (a == QLatin1String("--json")) {
            json = true;
            continue;
        }
        // "--limit=5" gives the name "limit"; without an equals sign section returns the whole
        // word.
        const QString name = a.mid(2).section(u'=', 0, 0);
        const ActionParameter* p = nullptr;
        for (const ActionParameter& candidate : d.parameters)
            if (!candidate.positional && candidate.option == name)
                p = &candidate;
        if (!p)
            return usageError(d.commandName, QStringLiteral("unknown option \"%1\"").arg(a), usage);
        // A flag takes no following word as its value. With a default of true it stores false;
        // with false or no default it stores true.
        if (p->type == ActionParameterType::boolean) {
            // The option says the opposite of the default ("--no-clipboard").
            arguments.insert(p->name, !(p->defaultValue.isValid() && p->defaultValue.toBool()));
            continue;
        }
        QString value;
        // Everything after the first equals sign is the value, so "--filter=a=b" gives "a=b".
        // Otherwise the next word is taken whatever it looks like, even if it begins with dashes,
        // and ++i keeps the loop from reading it twice.
        if (a.contains(u'='))
            value = a.section(u'=', 1);
        else if (i + 1 < words.size())
            value = words[++i];
        else
            return usageError(d.commandName, QStringLiteral("%1 needs a value").arg(optionWord(*p)), usage);
        if (p->type == ActionParameterType::integer) {
            bool ok = false;
            // toInt clears ok for text such as "5x" and for numbers that do not fit an int; 0 and
            // negative numbers are caught by the second test.
            const int n = value.toInt(&ok);
            // Every count an action takes is a number of rows or items.
            if (!ok || n < 1)
                return usageError(d.commandName, QStringLiteral("%1 takes a whole number above 0").arg(optionWord(*p)),
                                  usage);
            arguments.insert(p->name, n);
        } else if (p->type == ActionParameterType::number) {
            bool ok = false;
            // Unlike the integer case, zero, negative numbers and fractions are accepted.
            const double n = value.toDouble(&ok);
            if (!ok)
                return usageError(d.commandName, QStringLiteral("%1 takes a number").arg(optionWord(*p)), usage);
            arguments.insert(p->name, n);
        } else if (value.trimmed().isEmpty()) {
            // An empty drive or query would stand for any drive or any item.
            return usageError(d.commandName, QStringLiteral("%1 needs a value").arg(optionWord(*p)), usage);
        } else if (!p->values.isEmpty() && !p->values.contains(value)) {
            // The match is exact, upper and lower case included. Integers and numbers never get
            // this far, so a list of values has no effect on them.
            return usageError(d.commandName,
                              QStringLiteral("\"%1\" is not one of %2").arg(value, p->values.join(QStringLiteral(", "))),
                              usage);
        } else {
            arguments.insert(p->name, value);
        }
    }
    QList<const ActionParameter*> positional;
    for (const ActionParameter& p : d.parameters)
        if (p.positional)
            positional << &p;
    if (positional.isEmpty() && !free.isEmpty())
        return usageError(d.commandName, QStringLiteral("unexpected \"%1\"").arg(free.front()), usage);
    // Entered when there are free words or when a needed value is missing. With no words it is
    // skipped if `missingAllowed` is set or the parameter has a default; otherwise the empty join
    // below ends in the "no ... given" error.
    if (!positional.isEmpty() && !(free.isEmpty() && (missingAllowed || positional.front()->defaultValue.isValid()))) {
        // One positional parameter takes every free word (a query of several words).
        const ActionParameter& p = *positional.front();
        // The words "red" and "barn" become "red barn", so a query needs no quotes.
        const QString value = free.join(u' ');
        // A blank word ("") is no value either, unless blank is the default
        // (a summary's blank query asks for the inventory).
        if (value.trimmed().isEmpty() && !p.defaultValue.isValid())
            return usageError(d.commandName, QStringLiteral("no %1 given").arg(p.title.toLower()), usage);
        if (!p.values.isEmpty() && !p.values.contains(value))
            return usageError(d.commandName,
                              QStringLiteral("\"%1\" is not one of %2").arg(value, p.values.join(QStringLiteral(", "))),
                              usage);
        arguments.insert(p.name, value);
    }
    arguments = CatalogActions::withDefaults(d, arguments);
    return std::nullopt;
}

ActionOutcome runAction(const CatalogAction& action, const QVariantMap& arguments)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // placeFor decides from the arguments, so one action can run in different places depending on
    // its options. The fixed place counts only when there is no such function.
    const ActionPlace place =
        action.declaration.placeFor ? action.declaration.placeFor(arguments) : action.declaration.place;
    switch (place) {
    case ActionPlace::reads:
        // A reading action stays in this process even while the application runs.
        return runHere(action, arguments, false);
    case ActionPlace::writes:
        // The application holds the catalog lock for as long as it runs, so a write started here
        // could not get it.
        if (runningInstance(bus))
            return forward(bus, action, arguments);
        return runHere(action, arguments, true);
    case ActionPlace::application: {
        QString failure;
        // The application is started only when none was found, and `failure` is set only by that
        // attempt.
        if (!runningInstance(bus) && !startApplication(bus, failure)) {
            ActionOutcome o;
            o.code = 1;
            o.error = QStringLiteral("Could not reach Quillmarsh: ") + failure;
            return o;
        }
        return forward(bus, action, arguments);
    }
    }
    return {};
}

int runOnDesktop(const CatalogAction& action, const QVariantMap& arguments)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    QString failure;
    // Runs left to right and stops at the first step that fails, so `failure` holds the reason of
    // that step.
    if ((runningInstance(bus) || startApplication(bus, failure))
        && ActionBus::callOnDesktop(bus, action.declaration.commandName, absoluteFiles(action.declaration, arguments),
                                    failure))
        return 0;
    QTextStream(DebugLog::terminal()) << "Could not reach Quillmarsh: " << failure << "\n";
    return 1;
}

int printOutcome(const ActionOutcome& o, bool json)
{
    QTextStream out(stdout);
    QTextStream err(DebugLog::terminal());
    // Leaves before any JSON is written: on failure a script finds stdout empty even with --json.
    if (o.code != 0) {
        err << (o.error.isEmpty() ? QStringLiteral("The action failed.") : o.error) << "\n";
        return o.code;
    }
    // Problems a verification found are what a script asks it for.
    const int code = (o.findings && !o.findings->isEmpty()) || o.refused ? 1 : 0;
    if (json) {
        QJsonObject answer{{QStringLiteral("value"), o.value}, {QStringLiteral("dialog"), o.dialog}};
        if (o.findings)
            answer.insert(QStringLiteral("findings"), *o.findings);
        out << QJsonDocument(answer).toJson(QJsonDocument::Indented);
        return code;
    }
    // Stays empty for a list, so a dialog that comes with a list is always printed at the end.
    QString text;
    if (o.value.isArray()) {
        for (const QJsonValue& e : o.value.toArray())
            out << e[QStringLiteral("title")].toString() << '\t' << e[QStringLiteral("subtitle")].toString() << '\n';
    } else if (o.value.isDouble()) {
        text = QString::number(o.value.toDouble());
        out << text << '\n';
    } else {
        text = o.value.toString();
        out << text << '\n';
    }
    for (const QJsonValue& f : o.findings.value_or(QJsonArray())) {
        out << f[QStringLiteral("kind")].toString() << '\t' << lineField(f[QStringLiteral("path")].toString());
        // Without a note its tab is left out too, so a reader of these lines must expect two
        // fields or three.
        if (const QString note = f[QStringLiteral("copyNote")].toString(); !note.isEmpty())
            out << '\t' << note;
        out << '\n';
    }
    // Flushed before anything goes to err, so that a terminal showing both streams has the value
    // above the dialog.
    out.flush();
    // A dialog that is the value or one of its lines (where-is answers with
    // its first numbered line) is on stdout already.
    if (!o.dialog.isEmpty() && o.dialog != text && !text.split(u'\n').contains(o.dialog))
        err << o.dialog << "\n";
    return code;
}

int withHeadlessApp(bool write, const std::function<int(ActionHost&)>& body)
{
    QString failure;
    std::unique_ptr<AppState> state = makeState(write, failure);
    if (!state) {
        QTextStream(DebugLog::terminal()) << failure << "\n";
        return 1;
    }
    // The state is destroyed when body returns, so body must not keep the reference.
    return body(*state);
}

} // namespace qm::cli
