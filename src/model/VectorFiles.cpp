/*
 * Lists and measures the vector files in one folder, and builds the two stable name parts, a model
 * hash and a cleaned device id. File system errors are taken as error codes, so they shorten a
 * result instead of throwing.
 */
#include "VectorFiles.h"

#include <QFile>

#include <unicode/uchar.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace qm {

std::vector<QString> VectorFiles::allFiles() const
{
    std::vector<QString> out;
    std::error_code ec;
    fs::directory_iterator it(fs::path(QFile::encodeName(directory).toStdString()), ec);
    if (ec)
        return out;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        // A listing that fails midway ends here, and the paths found so far are still returned.
        if (ec)
            break;
        if (it->path().extension() == ".vec")
            out.push_back(QFile::decodeName(QByteArray::fromStdString(it->path().string())));
    }
    return out;
}

int64_t VectorFiles::totalBytes() const
{
    int64_t total = 0;
    for (const QString& file : allFiles()) {
        std::error_code ec;
        const auto size = fs::file_size(fs::path(QFile::encodeName(file).toStdString()), ec);
        if (!ec)
            total += int64_t(size);
    }
    return total;
}

QString VectorFiles::hash(const QString& modelID)
{
    uint64_t h = 1469598103934665603ULL;
    for (const char c : modelID.toUtf8()) {
        // The cast to uint8_t stops bytes from 0x80 up being sign-extended where char is signed,
        // which would change the hash. The product wraps modulo 2^64.
        h ^= uint64_t(uint8_t(c));
        h *= 0x100000001b3ULL;
    }
    return QString::number(h, 16);
}

QString VectorFiles::safeName(const QString& deviceID)
{
    QString out;
    out.reserve(deviceID.size());
    // Walks whole code points, not UTF-16 units, so an emoji becomes one "_" rather than two.
    // "Disk 1/é" becomes "Disk_1_é".
    for (const char32_t c : deviceID.toStdU32String()) {
        const bool keep = c == U'-' || (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
        if (keep)
            out.append(QString::fromUcs4(&c, 1));
        else
            out.append(QLatin1Char('_'));
    }
    return out;
}

} // namespace qm
