#pragma once
// A file written whole or not at all. The bytes go to a temporary file in
// the destination's own folder (so the final rename never crosses a file
// system); every write and the close are checked, the data is flushed to the
// disk, and only then is the temporary renamed over the destination. Until
// commit() succeeds an existing file at the destination is untouched, and a
// failure, or giving the object up without committing, removes the
// temporary. A reader therefore sees the old file or the complete new one,
// never a truncated one that looks finished.
//
// Errors are FileWriteError with the destination's name and the system's
// text. One thread at a time.
#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace qm {

class FileWriteError : public std::runtime_error {
public:
    explicit FileWriteError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

class AtomicFile {
public:
    // Creates the temporary next to `destination`. Raises FileWriteError.
    explicit AtomicFile(const QString& destination);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Buffered; raises FileWriteError (the temporary is then gone).
    void write(const char* data, qsizetype size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }

    // Flushes, syncs, closes and renames into place. Raises FileWriteError.
    void commit();

    const QString& destination() const { return destination_; }
    const QString& temporaryPath() const { return temporary_; }

    // Writes `bytes` as the whole file at `destination` the same way.
    static void writeWhole(const QString& destination, const QByteArray& bytes);

private:
    [[noreturn]] void fail(const char* doing, int error);
    void flushBuffer();
    void discard();

    QString destination_;
    QString temporary_;
    QByteArray nativeTemporary_;
    int fd_ = -1;
    QByteArray buffer_;
    bool committed_ = false;
};

} // namespace qm
