/*
 * Asks lsof which processes use a volume and folds its tagged lines into a sorted list of holders.
 * list passes the arguments to a runner, checks that the bytes are valid UTF-8 and gives the text
 * to parse; the shorter overload supplies the real tool as that runner. summary is a separate step
 * that renders finished holders as text.
 */
#include "OpenFileHolders.h"

#include "ProcessRunner.h"


#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace qm::OpenFileHolders {

namespace {

constexpr double kLsofTimeout = 25.0;
constexpr int kFilesKept = 5;

// A decimal number with an optional sign that fits in 32 bits, else 0.
int32_t parsePid(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Empty text and a lone sign both end here.
    if (i == text.size())
        return 0;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + (c.unicode() - '0');
        // Stopping as soon as the value passes 2147483648 keeps the 64-bit sum from overflowing on
        // long digit runs. The extra one lets the magnitude of -2147483648 through; a positive
        // 2147483648 is refused by the range test below.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        return 0;
    return static_cast<int32_t>(value);
}

// Sort key: lower-cased, composed, compared by code point (UTF-16 order
// would put characters above the surrogate range in the wrong place).
QList<uint> sortKey(const QString& command)
{
    return command.toLower().normalized(QString::NormalizationForm_C).toUcs4();
}

QString lastComponent(QString name)
{
    // Trailing slashes are dropped first, so "/a/b/" gives "b" and not an empty name. A name
    // without a slash comes back whole, because lastIndexOf gives -1 and mid then starts at 0.
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    if (name == QLatin1String("/"))
        return name;
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QString lsofPath()
{
    return ProcessRunner::which({QStringLiteral("lsof")}).value_or(QString());
}

LsofRunner systemRunner()
{
    return [](const QStringList& arguments, double timeoutSeconds) -> std::optional<QByteArray> {
        const QString tool = lsofPath();
        if (tool.isEmpty())
            return std::nullopt;
        const auto out = ProcessRunner::runProcess(tool, arguments, std::nullopt, timeoutSeconds);
        if (!out)
            return std::nullopt;
        return out->stdout;
    };
}

QList<OpenFileHolder> list(const QString& mountPath, int32_t selfPID)
{
    return list(mountPath, selfPID, systemRunner());
}

QList<OpenFileHolder> list(const QString& mountPath, int32_t selfPID, const LsofRunner& runner)
{
    // The "--" ends the options, so a mount path that starts with a dash is still taken as a path.
    // The letters in "pcfn" select the fields, and parse depends on the p, c and n lines they
    // produce.
    const auto output = runner({QStringLiteral("-w"), QStringLiteral("-F"), QStringLiteral("pcfn"),
                                QStringLiteral("--"), mountPath},
                               kLsofTimeout);
    if (!output)
        return {};
    // The exit status says nothing useful: lsof exits 1 whenever it found
    // nothing, and also after harmless warnings.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(*output);
    if (decoder.hasError())
        return {};
    return parse(text, selfPID, kFilesKept);
}

QList<OpenFileHolder> parse(const QString& output, int32_t selfPID, int maxFiles)
{
    QList<OpenFileHolder> holders;
    std::optional<OpenFileHolder> current;
    for (QStringView line : QStringView(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QChar tag = line.front();
        const QStringView value = line.mid(1);
        if (tag == QLatin1Char('p')) {
            // A p line opens a new process, so the one collected before it is complete. Lines with
            // c or n that come before the first p line have no owner and are dropped.
            if (current)
                holders.append(*current);
            current = OpenFileHolder();
            current->pid = parsePid(value);
            current->isSelf = current->pid == selfPID;
        } else if (tag == QLatin1Char('c')) {
            if (current)
                current->command = value.toString();
        } else if (tag == QLatin1Char('n')) {
            if (!current)
                continue;
            // Counting comes before the limit and the duplicate test. With a limit of 5, seven
            // distinct names and one repeat leave 5 files and a count of 8.
            ++current->fileCount;
            const QString name = value.toString();
            if (current->files.size() < maxFiles && !current->files.contains(name))
                current->files.append(name);
        }
    }
    // The last process has no following p line to close it.
    if (current)
        holders.append(*current);

    holders.removeIf([](const OpenFileHolder& h) { return h.fileCount <= 0; });
    // This application sorts ahead of the rest whatever its command name. Stability keeps
    // processes with equal keys in the order the tool listed them.
    std::stable_sort(holders.begin(), holders.end(), [](const OpenFileHolder& a, const OpenFileHolder& b) {
        if (a.isSelf != b.isSelf)
            return a.isSelf;
        return sortKey(a.command) < sortKey(b.command);
    });
    return holders;
}

QString summary(const QList<OpenFileHolder>& holders)
{
    QStringList lines;
    for (const OpenFileHolder& h : holders) {
        QString line = h.isSelf ? QStringLiteral("Quillmarsh")
                       : h.command.isEmpty() ? QStringLiteral("process")
                                             : h.command;
        line += QStringLiteral(" (PID ") + QString::number(h.pid) + QLatin1Char(')');
        if (!h.files.isEmpty())
            line += QStringLiteral(" - ") + lastComponent(h.files.first());
        // The first file is already named, so a count of 3 reads "and 2 more"; repeated names are
        // part of that number.
        if (h.fileCount >= 2)
            line += QStringLiteral(" and ") + QString::number(h.fileCount - 1) + QStringLiteral(" more");
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace qm::OpenFileHolders
