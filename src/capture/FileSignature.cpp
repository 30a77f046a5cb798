/*
 * Tells from a file's opening bytes whether it can be what its name claims. The PDF and signature
 * checks read the head through firstBytes, which opens a path only after isRegularFile has passed
 * it by stat, so a FIFO is turned away before an open could wait on it. A head that cannot be read
 * counts as no match.
 */
#include "FileSignature.h"

#include "FileNames.h"
#include "ReadOnlyFile.h"

#include <QByteArray>
#include <QFileInfo>

#include <sys/stat.h>

namespace qm::FileSignature {

namespace {

constexpr int pdfHeaderWindow = 1024;

std::optional<QByteArray> firstBytes(const QString& path, int count)
{
    if (!isRegularFile(path))
        return std::nullopt;
    const ReadOnlyFile file(path);
    if (!file.isOpen())
        return std::nullopt;
    return file.readAt(0, count);
}

bool startsWithAny(const QString& path, std::initializer_list<QByteArrayView> signatures)
{
    // Eight bytes cover the longest signatures passed in, the six bytes of xz, 7z and rar.
    const std::optional<QByteArray> head = firstBytes(path, 8);
    if (!head)
        return false;
    for (const QByteArrayView s : signatures)
        if (head->startsWith(s))
            return true;
    return false;
}

} // namespace

bool isRegularFile(const QString& path)
{
    struct stat st {};
    return ::stat(FileNames::toNative(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isPdf(const QString& path)
{
    const std::optional<QByteArray> head = firstBytes(path, pdfHeaderWindow);
    return head && head->contains("%PDF-");
}

bool isArchive(const QString& path, ArchiveLister::Format family)
{
    // Lower-cased so that names such as A.TGZ or a.tar.Z meet the suffixes below.
    const QString name = QFileInfo(path).fileName().toLower();
    const auto endsWith = [&](std::initializer_list<const char*> suffixes) {
        for (const char* s : suffixes)
            if (name.endsWith(QLatin1String(s)))
                return true;
        return false;
    };
    switch (family) {
    case ArchiveLister::Format::zip:
        return isRegularFile(path);
    case ArchiveLister::Format::tar:
        if (endsWith({".tar.gz", ".tgz"}))
            return startsWithAny(path, {"\x1f\x8b"});
        if (endsWith({".tar.bz2", ".tbz", ".tbz2"}))
            return startsWithAny(path, {"BZh"});
        // The length of 6 keeps the closing zero byte as part of the signature. The literal is
        // split because the 7 would otherwise be read as another digit of the hex escape.
        if (endsWith({".tar.xz", ".txz"}))
            return startsWithAny(path, {QByteArrayView("\xfd" "7zXZ\0", 6)});
        if (endsWith({".tar.z"}))
            return startsWithAny(path, {"\x1f\x9d", "\x1f\x8b"});
        return isRegularFile(path);
    case ArchiveLister::Format::sevenZip:
        if (endsWith({".rar"}))
            return startsWithAny(path, {"Rar!\x1a\x07"});
        return startsWithAny(path, {"7z\xbc\xaf\x27\x1c"});
    }
    return false;
}

} // namespace qm::FileSignature
