// libFuzzer entry for the two parsers of hostile document bytes: the ZIP
// reader (its directory parse and every member read) and the RTF parser.
// Built only on request, under AddressSanitizer and UndefinedBehaviorSanitizer
// (./dev fuzz-documents), never in the normal test run.
#include "MiniZip.h"
#include "RtfParser.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    (void)qm::RtfParser::plainText(bytes);
    (void)qm::RtfParser::plainText("{\\rtf1 " + bytes);

    // The reader takes a file; one per process, rewritten for every input.
    static const QString path = QDir::tempPath() + QStringLiteral("/qm-fuzz-%1.zip").arg(getpid());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return 0;
    file.close();
    if (const auto zip = qm::MiniZip::open(path)) {
        for (const QString& name : zip->names())
            (void)zip->read(name, 1 << 20);
    }
    return 0;
}
