// quillmarsh: the command-line front. Without arguments it reports on the
// catalog; otherwise the first argument names a command.
#include "Commands.h"
#include "PlaceNamer.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmarsh"));

    // Place names come from the gazetteer that ships beside the program (or
    // in the build folder); it is loaded on first use.
    qm::PlaceNamer::setDataPath(qm::PlaceNamer::bundledDataPath());

    // "-Key value" pairs are settings for this run (read by the defaults
    // store); the rest names the command and its arguments.
    QStringList args;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i) {
        const QString& a = all[i];
        if (a.size() > 1 && a.startsWith(QLatin1Char('-')) && !a.startsWith(QLatin1String("--")) &&
            i + 1 < all.size()) {
            ++i;
            continue;
        }
        args << a;
    }
    if (args.isEmpty())
        return qm::app::runInfo();

    const QString command = args.takeFirst();
    if (command == QLatin1String("scan"))
        return qm::app::runScan(args);
    if (command == QLatin1String("search"))
        return qm::app::runSearch(args);

    QTextStream(stderr) << "quillmarsh: unknown command \"" << command << "\"\n"
                        << "usage: quillmarsh [scan FOLDER [--profile quick|standard|deep] | search QUERY [--limit N] [--json]]\n";
    return 2;
}
