// quillmarsh: the command-line front. Without a command it reports on the
// catalog; otherwise the first word after the launch settings names one.
#include "CommandLine.h"
#include "Commands.h"

#include "DebugLog.h"
#include "Defaults.h"

#include <QCoreApplication>

namespace qm::cli {

namespace {

const char* const kUsage = "usage: quillmarsh [-Key value ...] [--verbose] [COMMAND [ARGUMENTS]]";

const char* const kHelp =
    "Keeps a catalog of your drives, discs, cards, shares and disk images, searchable while they\n"
    "are on the shelf. Without a command, reports on the catalog.\n"
    "\n"
    "Commands:\n"
    "  scan FOLDER [--profile quick|standard|deep]   catalogue the volume that holds FOLDER\n"
    "  search QUERY [--limit N] [--json]             search the catalog\n"
    "  export FILE [--format csv|json] [--drive D]   write devices and their items to a file\n"
    "  import FILE [--json]                          add the devices of a JSON export\n"
    "  help [COMMAND]                                this text, or a command's\n"
    "\n"
    "Messages of the file readers and other libraries go to a debug log in the cache folder;\n"
    "--verbose shows them too.\n"
    "Settings for one run go before the command, e.g. -catalogLocation DIR.\n";

} // namespace

LaunchArguments splitLaunchArguments(const QStringList& arguments)
{
    LaunchArguments split;
    qsizetype i = 0;
    for (; i + 1 < arguments.size(); i += 2) {
        const QString& a = arguments[i];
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

int usageError(const QString& command, const QString& problem, const QString& usage)
{
    QTextStream(DebugLog::terminal()) << "quillmarsh " << command << ": " << problem << " (" << usage << ")\n";
    return 2;
}

int printHelp(const QString& usage, const QString& description)
{
    QTextStream(stdout) << usage << "\n\n" << description;
    return 0;
}

int run(const QStringList& arguments)
{
    LaunchArguments split = splitLaunchArguments(arguments);
    Defaults::shared().setArguments(QStringList{QCoreApplication::applicationFilePath()} + split.settings);

    QStringList& args = split.command;
    while (!args.isEmpty() && args.front() == QLatin1String("--verbose")) {
        DebugLog::setEcho(true);
        args.removeFirst();
    }
    if (args.isEmpty())
        return runInfo();
    const QString command = args.takeFirst();
    if (command == QLatin1String("scan"))
        return runScan(args);
    if (command == QLatin1String("search"))
        return runSearch(args);
    if (command == QLatin1String("export"))
        return runExport(args);
    if (command == QLatin1String("import"))
        return runImport(args);
    if (isHelpOption(command) || command == QLatin1String("-h") || command == QLatin1String("help")) {
        const QString topic = args.value(0);
        if (topic == QLatin1String("scan"))
            return runScan({QStringLiteral("--help")});
        if (topic == QLatin1String("search"))
            return runSearch({QStringLiteral("--help")});
        if (topic == QLatin1String("export"))
            return runExport({QStringLiteral("--help")});
        if (topic == QLatin1String("import"))
            return runImport({QStringLiteral("--help")});
        return printHelp(QString::fromLatin1(kUsage), QString::fromLatin1(kHelp));
    }
    QTextStream(DebugLog::terminal()) << "quillmarsh: unknown command \"" << command << "\" (see quillmarsh --help)\n";
    return 2;
}

} // namespace qm::cli
