#pragma once
// A temporary folder that lives for one test and is removed afterwards.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace qm::test {

class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    // Absolute path of a name inside the folder.
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Writes `bytes` to `path`, making its parent folders first; a file that
// cannot be written fails the test.
void writeFile(const QString& path, const QByteArray& bytes);
// A file of `size` bytes, for tests where only the size matters.
void writeFile(const QString& path, qsizetype size);

// Pumps the Qt event loop until `done` returns true or the deadline passes.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

} // namespace qm::test
