// The attribute readers of the file itself: "File", "Extended Attributes",
// "Finder" tags and comment, "Application", and the two text helpers of the
// media reader.
#include "MetadataExtractor.h"

#include "FileNames.h"
#include "NativeFile.h"

#include <QFile>
#include <QStringDecoder>

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <memory>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace qm::MetadataExtractor {

namespace {

// These limits decide whether a value is read at all: attributeBytes treats a longer value as
// absent and does not cut it.
constexpr int64_t kPlistAttributeMax = 65536;
constexpr int64_t kQuarantineMax = 256;
// An Info.plist is a few kilobytes; anything this large is not one.
constexpr qint64 kInfoPlistMax = 4 * 1024 * 1024;

const char* const kWhereFroms = "com.apple.metadata:kMDItemWhereFroms";
const char* const kFinderComment = "com.apple.metadata:kMDItemFinderComment";
const char* const kQuarantine = "com.apple.quarantine";
const char* const kUserTags = "com.apple.metadata:_kMDItemUserTags";
// Linux's own forms of the same three things, as file managers and browsers
// write them (freedesktop common attributes): "xdg.tags" is the file's tag
// names, comma-separated, and goes where the tag names go; "xdg.comment" is
// the comment shown as "Finder"/"Comment"; "xdg.origin.url" (the download)
// and "xdg.referrer.url" (the page it came from) are "Where From", in that
// order. The other platform's forms win where a file has both.
const char* const kXdgTags = "xdg.tags";
const char* const kXdgComment = "xdg.comment";
const char* const kXdgOrigin = "xdg.origin.url";
const char* const kXdgReferrer = "xdg.referrer.url";
constexpr int64_t kXdgAttributeMax = 65536;

// Namespaces under which this system shows the attributes a user or the
// other platform put on a file. Other namespaces (security labels, ACLs,
// trusted) belong to the system, not to the file's attributes.
const QList<QByteArray>& fileNamespaces()
{
    // The order counts in rawValue, which tries "user." first and takes "osx." when that gives
    // nothing.
    static const QList<QByteArray> prefixes{QByteArrayLiteral("user."), QByteArrayLiteral("osx.")};
    return prefixes;
}

// Tells a full attribute name from a bare one. rawValue reads "user.xdg.tags" as it stands, but
// looks for "xdg.tags" under the prefixes of fileNamespaces().
bool hasKnownNamespace(const QByteArray& name)
{
    static const QList<QByteArray> all{"user.", "osx.", "security.", "system.", "trusted."};
    for (const QByteArray& prefix : all) {
        if (name.startsWith(prefix))
            return true;
    }
    return false;
}

// Asks for the size first, then reads into a buffer of exactly that size. If the value changes
// length between the two calls, the second one fails or returns another count, and the result is
// absent rather than partial. An empty value also counts as absent. For a symbolic link the
// attributes are those of the link itself.
std::optional<QByteArray> attributeBytes(const QByteArray& nativePath, const QByteArray& fullName, int64_t max)
{
    const ssize_t size = ::lgetxattr(nativePath.constData(), fullName.constData(), nullptr, 0);
    if (size <= 0 || size > max)
        return std::nullopt;
    QByteArray value(qsizetype(size), '\0');
    const ssize_t read = ::lgetxattr(nativePath.constData(), fullName.constData(), value.data(), size_t(size));
    if (read != size)
        return std::nullopt;
    return value;
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless tells the decoder that no more bytes follow, so a character cut off at the end is
    // an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The result must be a QString, not `auto`: decode() returns a proxy that does its work on
    // conversion, and hasError() below would be asked before any byte was decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Frees the whole tree from its root. Nodes taken out of the tree with the item getters belong to
// it, so they are valid only while the Plist that holds the root is alive.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

Plist parsePlist(const QByteArray& bytes)
{
    // The library takes a 32-bit length, so a larger input is refused instead of being shortened
    // by the cast.
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return nullptr;
    // Stays null when the bytes are not a property list, which makes the returned Plist empty; the
    // callers test for that instead of a status.
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    return Plist(root);
}

// Accepts a null node, so that the result of a failed parse or a missing key can be passed in
// unchecked. A node of another type is absent, while a text node without characters is an empty
// string.
std::optional<QString> plistString(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (!text)
        return QString();
    return QString::fromUtf8(text, qsizetype(length));
}

// A list whose every element is a text; nothing for anything else.
std::optional<QStringList> plistStrings(plist_t node)
{
    // One element of another type rejects the whole list. An empty array is still a list, and
    // tagNames treats it as an answer: the file has no tags.
    if (!node || plist_get_node_type(node) != PLIST_ARRAY)
        return std::nullopt;
    QStringList list;
    const uint32_t count = plist_array_get_size(node);
    for (uint32_t i = 0; i < count; ++i) {
        const auto text = plistString(plist_array_get_item(node, i));
        if (!text)
            return std::nullopt;
        list.append(*text);
    }
    return list;
}

std::optional<QString> userName(uid_t uid)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no limit, hence the fallback size.
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means that the entry did not fit. The buffer doubles until it reaches 1 MiB, so from
    // 16384 bytes it grows at most six times. An unknown id is not an error: the call succeeds and
    // leaves `found` null.
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_name)
        return std::nullopt;
    // The name points into `buffer`, so it has to be copied into a QString before the function
    // returns.
    return QString::fromLocal8Bit(found->pw_name);
}

std::optional<QString> groupName(gid_t gid)
{
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    group entry{};
    group* found = nullptr;
    // The same growth as in userName. It matters more here, because a group entry carries the list
    // of its members and can be long.
    while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !found->gr_name)
        return std::nullopt;
    return QString::fromLocal8Bit(found->gr_name);
}

// The inode flags this system keeps. There is no hidden or user-locked flag
// here; the immutable flag can only be set by the administrator, like the
// other platform's system-immutable flag, and a mounted volume of that
// platform shows its locked files with it too.
QStringList fileFlags(const QByteArray& nativePath, mode_t mode)
{
    // Only regular files and folders are opened: opening a device node can
    // have effects of its own, and a link must not be followed.
    if (!S_ISREG(mode) && !S_ISDIR(mode))
        return {};
    // The type was checked through the path, which may name something else by now. O_NOFOLLOW
    // refuses a link put in its place, and O_NONBLOCK keeps the open from waiting on a FIFO.
    const int base = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    // O_NOATIME avoids changing the access time just by looking. The kernel grants it to the
    // file's owner or a privileged process and answers EPERM to others, so the open is repeated
    // without it.
    int fd = ::open(nativePath.constData(), base | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(nativePath.constData(), base);
    if (fd < 0)
        return {};
    int flags = 0;
    // File systems without inode flags fail this call, and the file then simply shows no flags.
    const bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (!ok)
        return {};
    QStringList names;
    if (flags & FS_COMPR_FL)
        names << QStringLiteral("compressed");
    if (flags & FS_NODUMP_FL)
        names << QStringLiteral("nodump");
    if (flags & FS_IMMUTABLE_FL)
        names << QStringLiteral("system immutable");
    return names;
}

// Mac OS Roman, 0x80 to 0xFF.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7,
    0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5,
    0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9,
    0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248,
    0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7,
    0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD,
    0x02DB, 0x02C7};

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

// Uses lstat, so a symbolic link is described by its own mode, owner and link count and not by
// those of its target. If the call fails, `into` is left as it was.
void basicAttributes(const QString& path, ExtractionResult& into)
{
    const QByteArray native = FileNames::toNative(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return;
    QMap<QString, QString> labels;
    // The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID
    // and sticky: mode 0100644 is shown as "644", and 0104755 as "4755".
    labels.insert(QStringLiteral("Permissions"), QString::number(st.st_mode & 07777, 8));
    // An owner without an account entry is shown by number, whereas a group without a name is left
    // out.
    labels.insert(QStringLiteral("Owner"), userName(st.st_uid).value_or(QString::number(st.st_uid)));
    if (const auto name = groupName(st.st_gid))
        labels.insert(QStringLiteral("Group"), *name);
    labels.insert(QStringLiteral("Links"), QString::number(qulonglong(st.st_nlink)));
    const QStringList flags = fileFlags(native, st.st_mode);
    if (!flags.isEmpty())
        labels.insert(QStringLiteral("Flags"), flags.join(QStringLiteral(", ")));
    // Labels are merged into the group, so others already stored under "File" stay.
    QMap<QString, QString>& group = into.groups[QStringLiteral("File")];
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        group.insert(it.key(), it.value());
}

void extendedAttributes(const QString& path, ExtractionResult& into)
{
    const QByteArray native = FileNames::toNative(path);
    const ssize_t size = ::llistxattr(native.constData(), nullptr, 0);
    if (size <= 0)
        return;
    QByteArray buffer(qsizetype(size), '\0');
    // The list may change between the two calls. A different size means that the buffer does not
    // hold exactly the current list, so nothing is reported.
    if (::llistxattr(native.constData(), buffer.data(), size_t(size)) != size)
        return;

    // The full name is needed to read the value; the shown one, without its namespace, is what
    // labels and comparisons use.
    struct Name {
        QByteArray full;
        QString shown;
    };
    QList<Name> names;
    // The kernel returns the names one after another, each ended by a zero byte, so the split
    // leaves an empty piece at the end.
    for (const QByteArray& piece : buffer.split('\0')) {
        if (piece.isEmpty())
            continue;
        for (const QByteArray& prefix : fileNamespaces()) {
            if (!piece.startsWith(prefix))
                continue;
            // A name that is not valid UTF-8, or has nothing after the prefix, is left out of the
            // list, and its value is not read either.
            if (const auto shown = strictUtf8(piece.mid(prefix.size())); shown && !shown->isEmpty())
                names.append({piece, *shown});
            break;
        }
    }
    if (names.isEmpty())
        return;

    QMap<QString, QString> labels;
    QStringList shown;
    for (const Name& name : names)
        shown.append(name.shown);
    labels.insert(QStringLiteral("Attributes"), shown.join(QStringLiteral(", ")));
    // Reads one of the "xdg" texts under "user.", and only if it is among the names listed above.
    // A value that is too long, not UTF-8 or blank after trimming counts as absent, so no empty
    // label is made from it.
    const auto xdgText = [&](const char* attribute) -> std::optional<QString> {
        const QByteArray full = QByteArrayLiteral("user.") + attribute;
        const bool present = std::any_of(names.cbegin(), names.cend(), [&](const Name& n) { return n.full == full; });
        if (!present)
            return std::nullopt;
        const auto bytes = attributeBytes(native, full, kXdgAttributeMax);
        if (!bytes)
            return std::nullopt;
        auto text = strictUtf8(*bytes);
        if (!text)
            return std::nullopt;
        *text = text->trimmed();
        return text->isEmpty() ? std::nullopt : text;
    };
    QStringList xdgFroms;
    for (const char* attribute : {kXdgOrigin, kXdgReferrer}) {
        if (const auto url = xdgText(attribute))
            xdgFroms.append(*url);
    }
    if (!xdgFroms.isEmpty())
        labels.insert(QStringLiteral("Where From"), xdgFroms.join(QLatin1Char(' ')));
    if (const auto comment = xdgText(kXdgComment))
        into.groups[QStringLiteral("Finder")][QStringLiteral("Comment")] = *comment;
    // This loop must run after the "xdg" values were stored: it writes to the same keys and so
    // replaces them. If the value here cannot be read or has the wrong shape, nothing is written
    // and the "xdg" value remains.
    for (const Name& name : names) {
        if (name.shown == QLatin1String(kWhereFroms)) {
            if (const auto bytes = attributeBytes(native, name.full, kPlistAttributeMax)) {
                const Plist root = parsePlist(*bytes);
                if (const auto list = plistStrings(static_cast<plist_t>(root.get())))
                    labels.insert(QStringLiteral("Where From"), list->join(QLatin1Char(' ')));
            }
        } else if (name.shown == QLatin1String(kFinderComment)) {
            if (const auto bytes = attributeBytes(native, name.full, kPlistAttributeMax)) {
                const Plist root = parsePlist(*bytes);
                if (const auto text = plistString(static_cast<plist_t>(root.get())); text && !text->isEmpty())
                    into.groups[QStringLiteral("Finder")][QStringLiteral("Comment")] = *text;
            }
        } else if (name.shown == QLatin1String(kQuarantine)) {
            if (const auto bytes = attributeBytes(native, name.full, kQuarantineMax)) {
                if (const auto text = strictUtf8(*bytes)) {
                    // The third field names the program: "0081;5f5e1000;Browser;ID" gives
                    // "Browser". With fewer than three fields there is no label.
                    const QStringList fields = text->split(QLatin1Char(';'), Qt::SkipEmptyParts);
                    if (fields.size() >= 3)
                        labels.insert(QStringLiteral("Downloaded By"), fields.at(2));
                }
            }
        }
    }
    // This replaces the whole group, while the comment above is put into "Finder" beside whatever
    // that group holds.
    into.groups.insert(QStringLiteral("Extended Attributes"), labels);
}

// Finds an attribute by its full or bare name. For a bare name, a value that is empty or longer
// than `max` under the first prefix counts as absent, and the next prefix is tried.
std::optional<QByteArray> rawValue(const QString& path, const QString& name, int64_t max)
{
    const QByteArray native = FileNames::toNative(path);
    const QByteArray attribute = name.toUtf8();
    if (hasKnownNamespace(attribute))
        return attributeBytes(native, attribute, max);
    for (const QByteArray& prefix : fileNamespaces()) {
        if (auto value = attributeBytes(native, prefix + attribute, max))
            return value;
    }
    return std::nullopt;
}

namespace {

// Splits the comma-separated value, trims the names and keeps the first of any duplicates in their
// order: "work, home,,work" gives "work" and "home".
QStringList xdgTagNames(const QString& path)
{
    const auto bytes = rawValue(path, QString::fromLatin1(kXdgTags), kXdgAttributeMax);
    if (!bytes)
        return {};
    const auto text = strictUtf8(*bytes);
    if (!text)
        return {};
    QStringList names;
    for (const QString& piece : text->split(QLatin1Char(','))) {
        const QString name = piece.trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

} // namespace

// Falls back to the "xdg" tags when the property list is absent, cannot be parsed or is not a list
// of texts. A valid list ends the search even when it is empty, and the two sources are never
// mixed.
QStringList tagNames(const QString& path)
{
    const auto bytes = rawValue(path, QString::fromLatin1(kUserTags), kPlistAttributeMax);
    if (!bytes)
        return xdgTagNames(path);
    const Plist root = parsePlist(*bytes);
    const auto entries = plistStrings(static_cast<plist_t>(root.get()));
    if (!entries)
        return xdgTagNames(path);
    QStringList names;
    for (QString entry : *entries) {
        // Each entry is the tag's name, optionally a line break and its colour number.
        const qsizetype lineBreak = entry.lastIndexOf(QLatin1Char('\n'));
        // What follows the last line break is cut off if it is all digits or empty: "Red\n6" and
        // "Red\n" both give "Red". Other text after a break belongs to the name, so "a\nb" stays
        // whole. An entry that was nothing but a colour number ends up empty and is dropped below.
        if (lineBreak >= 0) {
            const QString colour = entry.mid(lineBreak + 1);
            bool digits = !colour.isEmpty();
            for (const QChar c : colour)
                digits = digits && c.isDigit();
            if (digits || colour.isEmpty())
                entry.truncate(lineBreak);
        }
        if (!entry.isEmpty())
            names.append(entry);
    }
    return names;
}

// Reads the property list inside an application folder. For a path without that file the open
// gives nothing and `into` stays unchanged, as it does for a file that is too large or whose root
// is not a dictionary.
void bundleInfo(const QString& path, ExtractionResult& into)
{
    const auto file = NativeFile::open(path + QStringLiteral("/Contents/Info.plist"));
    if (!file || file->size() > kInfoPlistMax)
        return;
    const QByteArray bytes = file->read(kInfoPlistMax);
    const Plist root = parsePlist(bytes);
    const auto node = static_cast<plist_t>(root.get());
    if (!node || plist_get_node_type(node) != PLIST_DICT)
        return;
    static const std::pair<const char*, const char*> keys[] = {
        {"CFBundleIdentifier", "Bundle Identifier"},
        {"CFBundleShortVersionString", "Version"},
        {"CFBundleVersion", "Build"},
        {"LSMinimumSystemVersion", "Minimum macOS"},
        {"CFBundleName", "Name"},
        {"NSHumanReadableCopyright", "Copyright"},
    };
    QMap<QString, QString> labels;
    for (const auto& [key, label] : keys) {
        // A missing key gives a null node and a number or date one of another type; plistString
        // answers both with nothing, so the label is left out.
        if (const auto text = plistString(plist_dict_get_item(node, key)))
            labels.insert(QString::fromLatin1(label), *text);
    }
    if (!labels.isEmpty())
        into.groups.insert(QStringLiteral("Application"), labels);
}

void spotlightInfoMac(const QString&, ExtractionResult&)
{
}

// Spells out the four bytes of a code, highest first: 0x61766331 gives "avc1". Codes padded with
// spaces are trimmed, so 0x72617720 gives "raw".
QString fourCC(uint32_t code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t byte = uint8_t(code >> shift);
        text.append(byte < 0x80 ? QChar(byte) : QChar(kMacRomanHigh[byte - 0x80]));
    }
    return trimSpacesAndTabs(text);
}

QString formatDuration(double seconds)
{
    // Rounding comes before the choice of format, so 59.6 seconds give "1:00", and 3599.5 become
    // 3600 and give "1:00:00" rather than "60:00".
    const long long s = std::llround(seconds);
    // Minutes are padded to two digits only when hours stand before them: 65 gives "1:05" and 3725
    // gives "1:02:05".
    if (s < 3600)
        return QStringLiteral("%1:%2").arg((s % 3600) / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString fixedDecimal(double value, int decimals)
{
    // Room for the 309 integer digits of the largest double, sign and point.
    char buffer[400];
    // to_chars ignores the locale, so the decimal separator is a point everywhere: 2.5 with two
    // decimals gives "2.50". It writes no terminating zero, which is why the length is taken from
    // `end`.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // Fails when the digits do not fit. The largest double with sign and point takes 311
    // characters, which leaves room for 89 decimals; beyond the buffer the result is an empty
    // text.
    if (error != std::errc())
        return QString();
    return QString::fromLatin1(buffer, qsizetype(end - buffer));
}

} // namespace qm::MetadataExtractor
