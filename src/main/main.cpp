// quillmarsh: sets up the process and hands the arguments to the command
// line, which reports on the catalog when no command is given. There is no
// window yet.
#include "Commands.h"
#include "ProcessSetup.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qm::prepareProcess();
    return qm::cli::run(QCoreApplication::arguments().mid(1));
}
