// quillmarsh: the command-line front. Without arguments it reports on the
// catalog; otherwise the first argument names a command.
#include "Commands.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmarsh"));

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty())
        return qm::app::runInfo();

    const QString command = args.takeFirst();
    if (command == QLatin1String("scan"))
        return qm::app::runScan(args);

    QTextStream(stderr) << "quillmarsh: unknown command \"" << command << "\"\n"
                        << "usage: quillmarsh [scan FOLDER [--profile quick|standard|deep]]\n";
    return 2;
}
