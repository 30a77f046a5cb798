#pragma once
// Catalogued files are named by their bytes, and a name that is not valid
// UTF-8 reaches capture as text with escaped bytes (see FileNames). Every
// reader must therefore hand the kernel FileNames::toNative(path), never
// QFile::encodeName, and libraries that only take a QString name are given
// a device opened here by the real bytes instead.
#include <QFile>
#include <QImageReader>
#include <QString>

#include <memory>

namespace qm::NativeFile {

// A read-only descriptor (close-on-exec, plus `extraFlags`), without
// updating the access time where the kernel lets us; -1 when it fails.
int openReadOnly(const QString& path, int extraFlags = 0);

// The file open for reading as a QIODevice; null when it cannot be opened.
// Never blocks on a FIFO while opening.
std::unique_ptr<QFile> open(const QString& path);

// A QImageReader over the file (Qt would open it by QFile::encodeName); the
// suffix stays the format hint it is for a name. A regular file of at most
// `inMemoryBytes` is read whole first and decoded from memory: Qt picks a
// decoder by letting every image plugin peek at the file and seek back, all
// under one lock that every thread shares, and on a file each of those peeks
// and seeks is a system call. The bytes, the size and random access are the
// file's either way, so every reader chooses and decodes as it would from the
// file.
inline constexpr qint64 inMemoryBytes = 64 * 1024;

class ImageReader {
public:
    explicit ImageReader(const QString& path);
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    QImageReader& reader() { return reader_; }

private:
    std::unique_ptr<QIODevice> device_; // outlives the reader that reads it
    QImageReader reader_;
};

} // namespace qm::NativeFile
