// quillmarsh: the command-line front. The first word after the launch
// settings names a command; without one (or with URLs and paths there) the
// program is the application.
#include "CommandLine.h"
#include "Commands.h"
#include "ProgramVersion.h"

#include "CatalogLocation.h"
#include "DebugLog.h"
#include "PrivateFiles.h"
#include "Defaults.h"
#include "DiskSpace.h"

#include "SessionInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qm::cli {

namespace {

const char* const kUsage =
    "usage: quillmarsh [-Key value ...] [--verbose] [COMMAND [ARGUMENTS] | [--headless|--background] [URL|PATH ...]]";

// The words "Exit codes:" in this text matter: printHelp looks for them and, finding them, leaves
// out its own shorter list. Reworded, the help would end with two lists.
const char* const kHelp =
    "Keeps a catalog of your drives, discs, cards, shares and disk images, searchable while they\n"
    "are on the shelf. Without a command, opens its window (one per session: a second launch\n"
    "hands its URLs and paths to the first); --headless runs it with no window, one line per event;\n"
    "--background runs it without showing a window; --version prints its version.\n"
    "\n"
    "Commands:\n"
    "  info                                          where the catalog is and how much it holds\n"
    "  scan FOLDER [--profile quick|standard|deep]   catalogue the volume that holds FOLDER\n"
    "  scan [--drive DRIVE]                          Scan Connected Drives (or the one drive)\n"
    "  eject DRIVE                                   Eject Cataloged Drive\n"
    "  search QUERY [--limit N] [--json]             Search Catalog (also --online-only, --by-meaning, --literal)\n"
    "  where-is TEXT                                 Where Is File in Catalog\n"
    "  list-drives [--filter VALUE] [--json]         List Cataloged Drives\n"
    "  entities drive|item [--id ID] [--matching T]  drives or items as the actions see them\n"
    "  sample-data load|remove                       Sample Data: six offline demo devices\n"
    "  summary [QUERY] [--format F] [--limit N]      Export Catalog Summary (json, csv or markdown)\n"
    "  verify DRIVE [--max-gb N]                     Verify Drive Integrity of a connected drive\n"
    "  risk DRIVE                                    Simulate Drive Failure Risk\n"
    "  add-wanted QUERY [--max N]                    Add Item to Wanted List\n"
    "  checklist [--no-clipboard]                    Copy Shelf Pull Checklist\n"
    "  export FILE [--format csv|json] [--drive D]   write devices and their items to a file\n"
    "  import FILE [--json]                          add the devices of a JSON export\n"
    "  backup                                        back up the catalog now; prints the new folder\n"
    "  restore PATH [--yes]                          stage a backup to replace the catalog at the next start\n"
    "  index [--device NAME] [--passages] [--stats]  build the meaning index (also --cap-mb N, --clear)\n"
    "  model status|download [--media]|remove        the optional meaning-search model\n"
    "  help [COMMAND]                                this text, or a command's\n"
    "\n"
    "While the application runs, info, search, where-is, list-drives, entities, summary and risk\n"
    "read the catalog beside it; scan FOLDER (with its options), backup, restore (which relaunches\n"
    "it), import, sample-data, verify and add-wanted run inside it and print its answer; the other\n"
    "commands that write end saying it is running. checklist runs in it (starting it when none\n"
    "runs), which keeps the checklist on the clipboard; scan without a folder and eject always run\n"
    "in it (starting it in the background when none runs) and answer once the work has started.\n"
    "An application that does not answer within a few seconds is named, not waited for.\n"
    "Messages of the file readers and other libraries go to a debug log in the cache folder;\n"
    "--verbose shows them too.\n"
    "Settings for one run go before the command, e.g. -catalogLocation DIR.\n"
    "Exit codes: 0 done, 1 failed (also for a drive the catalog does not know, and when verify\n"
    "found problems), 2 usage error, 3 cancelled. quillmarsh help COMMAND says more.\n";

const char* const kInfoUsage = "usage: quillmarsh info";
const char* const kInfoHelp =
    "Prints where the catalog is, its schema version and how many items it holds; an empty\n"
    "catalog ends with how to fill it. Takes no arguments.\n"
    "\n"
    "Exit codes: 0 printed, 1 the catalog could not be opened or read, 2 usage error.\n";

// "info": no arguments but "--help".
int runInfoCommand(const QStringList& arguments)
{
    const QString usage = QString::fromLatin1(kInfoUsage);
    // Looks at the first argument alone, so "info --help more" prints the help while "info more
    // --help" is a usage error naming "more".
    if (!arguments.isEmpty() && isHelpOption(arguments.front()))
        return printHelp(usage, QString::fromLatin1(kInfoHelp));
    if (!arguments.isEmpty())
        return usageError(QStringLiteral("info"), QStringLiteral("unexpected \"%1\"").arg(arguments.front()), usage);
    return runInfo();
}

// The commands that take arguments (and so "--help"), by name.
struct Command {
    const char* name;
    int (*run)(const QStringList& arguments);
};
// A row here is enough for `run` to dispatch the word, for "help NAME" to find it, and for
// isApplicationItem to stop taking it for a file. Each function has to answer "--help" as its
// first argument, since "help NAME" calls it that way. capturesFiles spells "scan" out separately,
// so renaming that row means changing it there too.
const Command kCommands[] = {
    {"info", runInfoCommand},
    {"scan", runScan},     {"search", runSearch},   {"export", runExport}, {"import", runImport},
    {"backup", runBackup}, {"restore", runRestore}, {"index", runIndex},
    {"model", runModel},
    {"where-is", runWhereIs}, {"list-drives", runListDrives}, {"entities", runEntities},
    {"sample-data", runSampleData},
    {"summary", runSummary}, {"verify", runVerify}, {"risk", runRisk}, {"add-wanted", runAddWanted},
    {"checklist", runChecklist},
    {"eject", runEject},
};

// The match is exact and minds letter case, so "Scan" is no command. The pointer leads into the
// static table and stays valid; null means the word names none.
const Command* commandNamed(const QString& word)
{
    for (const Command& c : kCommands)
        if (word == QLatin1String(c.name))
            return &c;
    return nullptr;
}

bool isHelpWord(const QString& word)
{
    return isHelpOption(word) || word == QLatin1String("-h") || word == QLatin1String("help");
}

// A URL or a path where a command would be: anything with a scheme or a
// slash, or a file that exists; other words are unknown commands.
bool isApplicationItem(const QString& word)
{
    // Command and help words win over files of the same name: "backup" runs the command even in a
    // folder that holds a file called backup, while "./backup" differs from the name, has a slash
    // and reaches the file.
    if (commandNamed(word) || isHelpWord(word))
        return false;
    // The last test depends on the current folder: a bare "notes" is an item where such a file
    // exists and an unknown command elsewhere.
    return SessionInstance::isURL(word) || word.contains(u'/') || QFileInfo::exists(word);
}

// The command words after the launch settings and --verbose.
QStringList commandWords(const QStringList& arguments)
{
    // Repeats the parsing at the head of `run` without its effects: nothing is stored in Defaults
    // and no echo is turned on, because the callers below ask before the application object
    // exists. The two must skip the same words, or the program could be set up for the application
    // and then run a command, or the reverse.
    QStringList args = splitLaunchArguments(arguments).command;
    while (!args.isEmpty() && args.front() == QLatin1String("--verbose"))
        args.removeFirst();
    return args;
}

// What is wrong with the catalog location this run was given, if anything.
// A relative one would mean another folder in every folder the command runs
// in; one whose parent folder is missing too is taken for a mistyped path
// rather than made whole. A missing last folder is made, as on a first start.
std::optional<QString> catalogLocationProblem()
{
    // Reads the value through Defaults, so `run` must have handed over the launch settings first.
    // Unset and empty are treated alike and pass, leaving the choice of folder to CatalogLocation.
    const QString location = Defaults::shared().string(CatalogLocation::key).value_or(QString());
    if (location.isEmpty())
        return std::nullopt;
    // The suggestion is built from the current folder: "cat" given in /home/user is answered with
    // /home/user/cat.
    if (QDir::isRelativePath(location))
        return QStringLiteral("the catalog location \"%1\" is not a full path; give it from the root folder, "
                              "as in %2")
            .arg(location, QDir::current().absoluteFilePath(location));
    const QFileInfo folder(location);
    if (folder.exists() && !folder.isDir())
        return QStringLiteral("the catalog location %1 is a file, not a folder").arg(location);
    // cleanPath drops a trailing slash. Without it the parent of "/mnt/a/b/" would come out as
    // "/mnt/a/b" itself, and a missing last folder would be refused instead of made.
    const QString parent = QFileInfo(QDir::cleanPath(location)).path();
    if (!folder.exists() && !QFileInfo(parent).isDir())
        return QStringLiteral("the catalog location %1 does not exist, nor does the folder %2 that would hold it")
            .arg(location, parent);
    return std::nullopt;
}

} // namespace

// Has to say yes for the words that `run` passes to runApplicationLaunch; a new launch option
// there needs its test here as well.
bool launchesApplication(const QStringList& arguments)
{
    const QStringList args = commandWords(arguments);
    return args.isEmpty() || args.front() == QLatin1String("--headless")
           || args.front() == QLatin1String("--background") || isApplicationItem(args.front());
}

bool launchesInBackground(const QStringList& arguments)
{
    const QStringList args = commandWords(arguments);
    return !args.isEmpty() && args.front() == QLatin1String("--background");
}

bool capturesFiles(const QStringList& arguments)
{
    const QStringList args = commandWords(arguments);
    return !args.isEmpty() && args.front() == QLatin1String("scan");
}

bool launchesHeadless(const QStringList& arguments)
{
    const QStringList args = commandWords(arguments);
    return !args.isEmpty() && args.front() == QLatin1String("--headless");
}

// Takes words two at a time until one cannot be a key. "-catalogLocation /srv/cat scan /mnt" gives
// the settings "-catalogLocation", "/srv/cat" and the command "scan", "/mnt". The list of settings
// therefore has an even length, which badSetting relies on when it steps by two.
LaunchArguments splitLaunchArguments(const QStringList& arguments)
{
    LaunchArguments split;
    qsizetype i = 0;
    // A key needs a word after it, so a lone "-Key" at the end stays in the command part. The
    // value itself is not examined and may begin with a dash.
    for (; i + 1 < arguments.size(); i += 2) {
        const QString& a = arguments[i];
        // The length test comes first because a[0] and a[1] are read after it; an empty word or a
        // bare "-" ends the settings. So does anything starting with "--", which means that a
        // "-Key value" pair written after "--verbose" is no longer a setting.
        if (a.size() < 2 || a[0] != u'-' || a[1] == u'-')
            break;
        split.settings << a << arguments[i + 1];
    }
    split.command = arguments.mid(i);
    return split;
}

bool isHelpOption(const QString& argument)
{
    return argument == QLatin1String("--help");
}

// `usage` is expected to begin with "usage: " itself, as the constants do, since only the
// parentheses are added here. Returning the exit code lets a caller report and leave in one
// statement.
int usageError(const QString& command, const QString& problem, const QString& usage)
{
    QTextStream(DebugLog::terminal()) << "quillmarsh " << command << ": " << problem << " (" << usage << ")\n";
    return 2;
}

int printHelp(const QString& usage, const QString& description, bool cancellable)
{
    QTextStream out(stdout);
    out << usage << "\n\n" << description;
    // `cancellable` has an effect only in this branch; a description that lists its own exit codes
    // must mention 3 itself.
    if (!description.contains(QLatin1String("Exit codes:")))
        out << "\nExit codes: 0 done, 1 failed, 2 usage error" << (cancellable ? ", 3 cancelled (Ctrl+C)" : "")
            << ".\n";
    return 0;
}

// A launch setting whose value would be misread: the free-space reserve is
// a whole number of MiB, and below 1 it would silently stand for the default.
std::optional<QString> badSetting(const QStringList& settings)
{
    // Goes through every pair rather than stopping at the first reserve key, so a bad value is
    // refused even when the same key is given twice and the other value is good.
    for (qsizetype i = 0; i + 1 < settings.size(); i += 2) {
        if (settings[i].mid(1) != DiskSpace::reserveKey)
            continue;
        bool ok = false;
        // The whole text must be a number: "512" passes, while "1.5", "2G" and an empty value
        // leave `ok` false.
        const qlonglong mb = settings[i + 1].toLongLong(&ok);
        if (!ok)
            return settings[i] + QStringLiteral(" takes a whole number of MiB, not \"%1\"").arg(settings[i + 1]);
        if (mb < 1)
            return settings[i] + QStringLiteral(" must be 1 or more: the free space kept on the catalog's volume "
                                                "cannot be turned off");
    }
    return std::nullopt;
}

// The order of steps matters: the settings are checked, then stored in Defaults, and only then is
// the catalog's directory looked up, because that lookup reads Defaults. Stores are opened later
// still, by the command itself.
int run(const QStringList& arguments, const WindowFactory& openWindow)
{
    LaunchArguments split = splitLaunchArguments(arguments);
    if (const std::optional<QString> bad = badSetting(split.settings)) {
        QTextStream(DebugLog::terminal()) << "quillmarsh: " << *bad << " (see quillmarsh --help)\n";
        return 2;
    }
    Defaults::shared().setArguments(QStringList{QCoreApplication::applicationFilePath()} + split.settings);
    // A catalog folder the user shares with a group keeps working for that group.
    PrivateFiles::shareWithGroupOf(CatalogLocation::directory(Defaults::shared()));

    // A reference into `split`, so the removals below consume the words in place and what is left
    // after the command's name is its argument list.
    QStringList& args = split.command;
    while (!args.isEmpty() && args.front() == QLatin1String("--verbose")) {
        DebugLog::setEcho(true);
        args.removeFirst();
    }
    // Kept as a function so that the check runs only on the paths that need a catalog. Help and
    // the version must still print when the location is wrong.
    const auto refusedLocation = [] {
        const std::optional<QString> problem = catalogLocationProblem();
        if (problem)
            QTextStream(DebugLog::terminal()) << "quillmarsh: " << *problem << "\n";
        return problem.has_value();
    };
    if (args.isEmpty())
        return refusedLocation() ? 1 : runApplicationLaunch(args, openWindow);
    const QString command = args.takeFirst();
    if (command == QLatin1String("--version"))
        return args.isEmpty() ? printVersion()
                              : usageError(command, QStringLiteral("unexpected \"%1\"").arg(args.front()),
                                           QStringLiteral("usage: quillmarsh --version"));
    // Exempts the help words and a command followed by "--help" and nothing else; "scan --help
    // more" still has its location checked. This comes before dispatch, so with a bad location
    // even an unknown word is answered with the location problem and exit code 1, not 2.
    if (!isHelpWord(command) && !(args.size() == 1 && isHelpOption(args.front())) && refusedLocation())
        return 1;
    if (const Command* c = commandNamed(command))
        return c->run(args);
    if (isHelpWord(command)) {
        if (args.isEmpty() || (args.size() == 1 && isHelpWord(args.front())))
            return printHelp(QString::fromLatin1(kUsage), QString::fromLatin1(kHelp));
        // Goes through the command's own "--help" branch, so "help scan" and "scan --help" print
        // the same text from one place.
        if (const Command* c = commandNamed(args.front()); c && args.size() == 1)
            return c->run({QStringLiteral("--help")});
        // A known command gets here only with a word too many: "help scan more" complains of
        // "more". Otherwise the first word is the one at fault, as in "help scam".
        const QString problem = commandNamed(args.front())
                                    ? QStringLiteral("unexpected \"%1\"").arg(args.value(1))
                                    : QStringLiteral("no command \"%1\"").arg(args.front());
        return usageError(command, problem, QStringLiteral("usage: quillmarsh help [COMMAND]"));
    }
    // The word was taken off the list above and is put back in front, because runApplicationLaunch
    // reads the option or the first URL or path from its own arguments.
    if (command == QLatin1String("--headless") || command == QLatin1String("--background")
        || isApplicationItem(command))
        return runApplicationLaunch(QStringList{command} + args, openWindow);
    QTextStream(DebugLog::terminal()) << "quillmarsh: unknown command \"" << command << "\" (see quillmarsh --help)\n";
    return 2;
}

// Null means the reason is already on `err`, so the caller just returns its failure code.
std::optional<OpenStores> openStoresSaying(StoreAccess access, QTextStream& err)
{
    QString failure;
    std::optional<OpenStores> opened =
        access == StoreAccess::read ? openDefaultStoresToRead(failure) : openDefaultStores(failure);
    if (!opened) {
        err << failure << "\n";
        return std::nullopt;
    }
    // Not a failure of the call: the stores did open, so the message is a notice and the command
    // goes on with them.
    if (opened->restoreFailure)
        err << "The staged restore could not be applied: " << *opened->restoreFailure << "\n";
    return opened;
}

} // namespace qm::cli
