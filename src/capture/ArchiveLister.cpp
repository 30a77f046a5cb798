/*
 * Turns an archive's path into a list of entries. format() picks the family by suffix,
 * FileSignature::isArchive() must accept the file for that family, the family's tool prints a
 * listing, and parseOutput() decodes it and hands it to the matching parser. The parsers share the
 * number and date helpers, which pass a missing value on, so a bad date leaves its entry undated
 * instead of dropping it. The parsers start no tool and open no file, so they can be called on
 * text alone.
 */
#include "ArchiveLister.h"

#include "FileSignature.h"

#include "FileNames.h"
#include "ProcessRunner.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

namespace qm::ArchiveLister {

namespace {

const QString unzipTool = QStringLiteral("/usr/bin/unzip");
// GNU tar's verbose listing has another shape; bsdtar prints the one the
// tar parser reads.
const QString tarTool = QStringLiteral("/usr/bin/bsdtar");

// Captures size, date in either order, time and name; the name takes the rest of the line, spaces
// included. Headings and the totals line carry no date and time, so they do not match.
const QRegularExpression& unzipRegex()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d+)\s+(\d{2}-\d{2}-\d{4}|\d{4}-\d{2}-\d{2})\s+(\d{2}:\d{2})\s+(.+)$)"));
    return re;
}

// Captures type letter, size, month, day, clock or year, and name; the lazy middle part spans
// owner and group. "-rw-r--r--  0 ann staff 120 Mar  5 14:30 a.txt" gives "-", 120, "Mar", 5,
// "14:30" and "a.txt".
const QRegularExpression& tarRegex()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^([\-dlhcbps])\S+\s+\d+\s+.+?\s+(\d+)\s+(\w{3})\s+(\d+)\s+(\d{1,2}:\d{2}|\d{4})\s+(.+)$)"));
    return re;
}

QStringList nonEmptyLines(const QString& text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

// Digits too long for 64 bits give 0 as well, since the patterns set no limit on their length.
int64_t integerOrZero(QStringView text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? int64_t(value) : 0;
}

// Whole-field numbers only: "7" and "07" read, "7a" does not.
std::optional<int> number(QStringView text, int minDigits, int maxDigits)
{
    // The length is checked before any arithmetic; callers ask for at most four digits, so value
    // cannot overflow.
    if (text.size() < minDigits || text.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// Takes the helpers' results unchecked: one unreadable part, or a day that does not exist such as
// 30 February, makes the whole date absent.
std::optional<QDateTime> localDateTime(std::optional<int> year, std::optional<int> month, std::optional<int> day,
                                       std::optional<int> hour, std::optional<int> minute,
                                       std::optional<int> second)
{
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::LocalTime);
}

std::optional<int> monthFromAbbreviation(QStringView text)
{
    static const char16_t* names[] = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                      u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
    for (int i = 0; i < 12; ++i) {
        if (text.compare(QStringView(names[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return std::nullopt;
}

// bsdtar writes backslash, control characters and (in a locale that cannot
// show them) other bytes as C escapes; the member's real name is the
// unescaped bytes.
QString unescapeTarName(const QString& name)
{
    if (!name.contains(u'\\'))
        return name;
    // Collected as bytes, because one character can be spread over several escapes: \303\251 gives
    // C3 A9, which only together decode to "é".
    QByteArray bytes;
    const QByteArray utf8 = name.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '\\' || i + 1 >= utf8.size()) {
            bytes.append(c);
            continue;
        }
        const char next = utf8[i + 1];
        if (next >= '0' && next <= '7') {
            // Exactly three octal digits, as bsdtar writes them.
            int value = 0;
            int digits = 0;
            while (digits < 3 && i + 1 + digits < utf8.size() && utf8[i + 1 + digits] >= '0'
                   && utf8[i + 1 + digits] <= '7') {
                value = value * 8 + (utf8[i + 1 + digits] - '0');
                ++digits;
            }
            // Three octal digits reach 511, more than a byte holds. Such an escape, or one with
            // fewer digits, keeps its backslash, and its digits follow as ordinary characters.
            if (digits == 3 && value <= 0xFF) {
                bytes.append(char(value));
                // Passes the three digits; the loop's own step passes the backslash.
                i += 3;
            } else {
                bytes.append(c);
            }
            continue;
        }
        static const QHash<char, char> simple = {{'\\', '\\'}, {'a', '\a'}, {'b', '\b'}, {'f', '\f'},
                                                 {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'v', '\v'}};
        const auto it = simple.constFind(next);
        if (it != simple.constEnd()) {
            bytes.append(*it);
            ++i;
            continue;
        }
        // An unknown escape keeps its backslash, and the next round reads the character after it
        // as usual.
        bytes.append(c);
    }
    return QString::fromUtf8(bytes);
}

} // namespace

std::optional<QString> sevenZipTool()
{
    return ProcessRunner::which({QStringLiteral("7zz"), QStringLiteral("7z"), QStringLiteral("7za"),
                                 QStringLiteral("7zr")});
}

std::optional<Format> format(const QString& fileName)
{
    const QString name = fileName.toLower();
    for (const char16_t* suffix : {u".zip", u".jar", u".ipa"}) {
        if (name.endsWith(QStringView(suffix)))
            return Format::zip;
    }
    // A plain ".gz" is in none of the lists and so gives nothing.
    for (const char16_t* suffix : {u".tar", u".tar.gz", u".tgz", u".tar.bz2", u".tbz", u".tbz2", u".tar.xz",
                                   u".txz", u".tar.z", u".cpio"}) {
        if (name.endsWith(QStringView(suffix)))
            return Format::tar;
    }
    if (name.endsWith(u".7z") || name.endsWith(u".rar")) {
        if (sevenZipTool())
            return Format::sevenZip;
    }
    return std::nullopt;
}

QList<ArchiveEntry> parseUnzipList(const QString& listing)
{
    QList<ArchiveEntry> entries;
    for (const QString& line : nonEmptyLines(listing)) {
        const QRegularExpressionMatch m = unzipRegex().match(line);
        if (!m.hasMatch())
            continue;
        ArchiveEntry entry;
        entry.path = m.captured(4);
        // The trailing slash is the only sign of a folder in this listing; it is cut off because
        // ArchiveEntry paths carry none.
        if (entry.path.endsWith(u'/')) {
            entry.isDir = true;
            entry.path.chop(1);
        }
        // macOS puts resource forks and other metadata under __MACOSX. A lone "/" has become empty
        // by now and is dropped too.
        if (entry.path.isEmpty() || entry.path.startsWith(u"__MACOSX"))
            continue;
        const QStringView date = m.capturedView(2);
        const QStringView time = m.capturedView(3);
        const auto hour = number(time.mid(0, 2), 2, 2);
        const auto minute = number(time.mid(3, 2), 2, 2);
        // Index 4 tells the two orders apart: it is a dash in 2024-03-05 and a digit in
        // 03-05-2024. The pattern guarantees ten characters, so the fixed offsets are in range.
        if (date[4] == u'-') // yyyy-MM-dd
            entry.modified = localDateTime(number(date.mid(0, 4), 4, 4), number(date.mid(5, 2), 2, 2),
                                           number(date.mid(8, 2), 2, 2), hour, minute, 0);
        else // MM-dd-yyyy
            entry.modified = localDateTime(number(date.mid(6, 4), 4, 4), number(date.mid(0, 2), 2, 2),
                                           number(date.mid(3, 2), 2, 2), hour, minute, 0);
        entry.size = integerOrZero(m.capturedView(1));
        entries.append(entry);
    }
    return entries;
}

QList<ArchiveEntry> parseTarList(const QString& listing, const QDateTime& now)
{
    QList<ArchiveEntry> entries;
    for (const QString& line : nonEmptyLines(listing)) {
        const QRegularExpressionMatch m = tarRegex().match(line);
        if (!m.hasMatch())
            continue;
        const QChar type = m.capturedView(1).at(0);
        QString name = m.captured(6);
        // The link target is cut off before unescaping, so the separator is looked for in the text
        // as bsdtar printed it.
        if (type == u'l' && name.contains(u" -> "))
            name.truncate(name.indexOf(u" -> "));
        else if (type == u'h' && name.contains(u" link to "))
            name.truncate(name.indexOf(u" link to "));
        name = unescapeTarName(name);
        ArchiveEntry entry;
        entry.isDir = type == u'd';
        if (name.endsWith(u'/')) {
            name.chop(1);
            entry.isDir = true;
        }
        // An archive made from "." lists "./a.txt", stored as "a.txt". Its root "./" has lost its
        // slash above, is now "." and is skipped below.
        if (name.startsWith(u"./"))
            name.remove(0, 2);
        // Members named "._x" are AppleDouble files, in which macOS keeps a file's extended
        // attributes; they are skipped at the top level and in folders.
        if (name.isEmpty() || name == u"." || name.startsWith(u"._") || name.contains(u"/._"))
            continue;
        entry.path = name;

        // The pattern lets any three word characters stand for the month, so an unknown one ends
        // here as an absent date.
        const auto month = monthFromAbbreviation(m.capturedView(3));
        const auto day = number(m.capturedView(4), 1, 2);
        const QStringView clockOrYear = m.capturedView(5);
        if (clockOrYear.contains(u':')) {
            const qsizetype colon = clockOrYear.indexOf(u':');
            const auto hour = number(clockOrYear.left(colon), 1, 2);
            const auto minute = number(clockOrYear.mid(colon + 1), 2, 2);
            auto date = localDateTime(now.date().year(), month, day, hour, minute, 0);
            // With now at 2 January 2025, "Dec 30 10:00" first reads as 30 December 2025, more
            // than a day ahead, and so becomes 2024. The day of slack keeps a member from a
            // slightly faster clock in the current year.
            if (date && *date > now.addSecs(86400)) {
                // addYears() turns 29 February into 28 February when the year before has no such
                // day.
                const QDate earlier = date->date().addYears(-1);
                date = localDateTime(earlier.year(), earlier.month(), earlier.day(), hour, minute, 0);
            }
            entry.modified = date;
        } else {
            // A year in place of the clock leaves the time unknown, so midnight is stored.
            entry.modified = localDateTime(number(clockOrYear, 4, 4), month, day, 0, 0, 0);
        }
        entry.size = integerOrZero(m.capturedView(2));
        entries.append(entry);
    }
    return entries;
}

// Gathers the "Key = value" lines of one member in record and turns them into an entry at the
// blank line that ends it.
QList<ArchiveEntry> parse7zList(const QString& listing)
{
    QList<ArchiveEntry> entries;
    QHash<QString, QString> record;
    // A record without a path adds nothing, so repeated blank lines do no harm. It is cleared
    // either way, or a value missing from the next member would be taken from this one.
    auto flush = [&] {
        const QString path = record.value(QStringLiteral("Path"));
        if (!path.isEmpty()) {
            ArchiveEntry entry;
            // Either mark is enough, so a record without a "Folder" line can still be a folder by
            // its attributes.
            entry.isDir = record.value(QStringLiteral("Folder")) == u"+"
                || record.value(QStringLiteral("Attributes")).startsWith(u'D');
            entry.path = QString(path).replace(u'\\', u'/');
            const auto modified = record.constFind(QStringLiteral("Modified"));
            // Only the first 19 characters are read: 2024-03-05 14:30:09.1234567 loses its
            // fraction. The size test also keeps the indexes below in range.
            if (modified != record.constEnd() && modified->size() >= 19) {
                const QStringView t = QStringView(*modified).left(19);
                if (t[4] == u'-' && t[7] == u'-' && t[10] == u' ' && t[13] == u':' && t[16] == u':')
                    entry.modified = localDateTime(number(t.mid(0, 4), 4, 4), number(t.mid(5, 2), 2, 2),
                                                   number(t.mid(8, 2), 2, 2), number(t.mid(11, 2), 2, 2),
                                                   number(t.mid(14, 2), 2, 2), number(t.mid(17, 2), 2, 2));
            }
            entry.size = integerOrZero(record.value(QStringLiteral("Size")));
            entries.append(entry);
        }
        record.clear();
    };
    // Split with the empty lines kept, unlike nonEmptyLines(), because they separate the members.
    for (const QString& line : listing.split(u'\n')) {
        if (line.isEmpty()) {
            flush();
            continue;
        }
        // Splits at the first separator, so "Path = a = b.txt" keeps the whole path "a = b.txt".
        const qsizetype sep = line.indexOf(u" = ");
        if (sep >= 0)
            record.insert(line.left(sep), line.mid(sep + 3));
    }
    // The last member may have no blank line after it.
    flush();
    return entries;
}

QList<ArchiveEntry> parseOutput(Format family, const QByteArray& output)
{
    // Stateless, so a character cut short at the end counts as an error instead of waiting for
    // more input.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The call is lazy and decoding happens as the QString is made, so hasError() must be asked
    // after this line.
    const QString text = decoder(output);
    if (decoder.hasError())
        return {};
    switch (family) {
    case Format::zip:
        return parseUnzipList(text);
    case Format::tar:
        return parseTarList(text);
    case Format::sevenZip:
        return parse7zList(text);
    }
    return {};
}

QList<ArchiveEntry> list(const QString& path, int64_t limit)
{
    if (limit <= 0)
        return {};
    const auto family = format(QFileInfo(path).fileName());
    if (!family || !FileSignature::isArchive(path, *family))
        return {};
    // An absolute path can never be taken for an option.
    const QString target = QFileInfo(path).absoluteFilePath();
    std::optional<ProcessRunner::Output> output;
    switch (*family) {
    case Format::zip:
        output = ProcessRunner::runProcess(unzipTool, {QStringLiteral("-l"), target}, std::nullopt,
                                           unzipTimeoutSeconds);
        break;
    case Format::tar:
        output = ProcessRunner::runProcess(tarTool, {QStringLiteral("-tvf"), target}, std::nullopt,
                                           tarTimeoutSeconds);
        break;
    case Format::sevenZip: {
        // Looked up again, since format() reports only the family and the tool may have gone
        // since.
        const auto tool = sevenZipTool();
        if (!tool)
            return {};
        output = ProcessRunner::runProcess(*tool, {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba"), target},
                                           std::nullopt, sevenZipTimeoutSeconds);
        break;
    }
    }
    if (!output)
        return {};
    // The clean-up below has to come before parseOutput(), which rejects the whole listing for a
    // single byte that is not UTF-8.
    QByteArray listing = output->stdout;
    // unzip echoes the archive's own name, which need not be UTF-8 and is
    // not part of the listing.
    if (FileNames::hasEscapes(target))
        listing.replace(FileNames::toNative(target), QByteArray());
    QList<ArchiveEntry> entries = parseOutput(*family, listing);
    // The limit is applied after parsing, so it bounds the result and not the work; it is positive
    // here because of the test at the top.
    if (entries.size() > limit)
        entries.resize(qsizetype(limit));
    return entries;
}

} // namespace qm::ArchiveLister
