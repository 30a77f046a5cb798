/*
 * Finds the model's folder, judges what lies in it and hashes files on request. Every path starts
 * from modelsFolder(), worked out from the environment on each call; an empty string means no
 * usable folder, which status() reports as not installed, uninstall() ignores and
 * ensureDirectory() throws on. status() compares only ownership, mode and size, while sha256()
 * reads the content. readyForQueries() calls into EmbeddingGemmaInference, which calls back here
 * for the helpers folder and the trust check.
 */
#include "EmbeddingGemmaStore.h"

#include "Defaults.h"
#include "EmbeddingGemmaInference.h"

#include <QDir>
#include <QFile>

#include <openssl/evp.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::EmbeddingGemmaStore {

namespace {

constexpr size_t kChunk = 1024 * 1024;

// Mode 0755 passes; 0775 fails on its group write bit.
bool privateToUs(const struct stat& st)
{
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString passwordHome()
{
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    // pw_dir points into the buffer, so it must be decoded before the function returns.
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return QFile::decodeName(found->pw_dir);
}

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

QString modelsFolderFor(const QString& dataHome, const QString& privateHome)
{
    // With a data home this is pure text work: nothing is created or checked. Only the fallback
    // below touches the disk.
    if (!dataHome.isEmpty())
        return QDir::cleanPath(dataHome + QStringLiteral("/Quillmarsh/Models"));
    if (privateHome.isEmpty() || !QDir::isAbsolutePath(privateHome))
        return {};
    const QString folder = QDir::cleanPath(privateHome + QStringLiteral("/.local/share/Quillmarsh/Models"));
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    // lstat does not follow links, so a symbolic link in the folder's place fails the directory
    // test below.
    if (::lstat(native.constData(), &st) != 0) {
        if (!QDir().mkpath(QFileInfo(folder).path()))
            return {};
        // EEXIST is accepted because another process may create the folder between the two calls;
        // the second lstat then judges whatever is there.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return {};
        if (::lstat(native.constData(), &st) != 0)
            return {};
    }
    if (!S_ISDIR(st.st_mode) || !privateToUs(st))
        return {};
    return folder;
}

QString modelsFolder()
{
    // The XDG rule itself, as QStandardPaths applies it, but read here so
    // that a missing home is seen as missing rather than as "/".
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset, empty or relative value all fail this test and lead to HOME.
    if (!QDir::isAbsolutePath(dataHome)) {
        const QString home = qEnvironmentVariable("HOME");
        dataHome = QDir::isAbsolutePath(home) ? home + QStringLiteral("/.local/share") : QString();
    }
    // The password database is asked only when neither variable gave an absolute path.
    return modelsFolderFor(dataHome, dataHome.isEmpty() ? passwordHome() : QString());
}

QString root()
{
    const QString models = modelsFolder();
    return models.isEmpty() ? QString() : models + QStringLiteral("/EmbeddingGemma-2");
}

QString helpersFolder()
{
    const QString models = modelsFolder();
    return models.isEmpty() ? QString() : models + QStringLiteral("/Helpers");
}

bool isTrusted(const QString& path, const QString& models)
{
    if (models.isEmpty())
        return false;
    // Cleaning resolves ".." in the text first, so a path that climbs out of the folder fails the
    // prefix test. The added slash keeps a sibling such as Models2 from passing as Models.
    const QString top = QDir::cleanPath(models);
    QString at = QDir::cleanPath(path);
    if (at != top && !at.startsWith(top + QLatin1Char('/')))
        return false;
    // Climbs from the path to the models folder, both included: for Models/Helpers/llama-server
    // that is three entries, and one failure rejects the path.
    while (true) {
        struct stat st {};
        if (::stat(QFile::encodeName(at).constData(), &st) != 0 || !privateToUs(st))
            return false;
        if (at == top)
            return true;
        at = QFileInfo(at).path();
    }
}

FileStatus status(const EmbeddingGemmaManifest::File& file)
{
    const QString models = modelsFolder();
    if (models.isEmpty())
        return FileStatus::notInstalled();
    const QString path = models + QStringLiteral("/EmbeddingGemma-2/") + file.name;
    struct stat st {};
    // Only "no such file" counts as absent. Another error, such as a denied folder, gives
    // incomplete with -1, the size being unknown.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileStatus::notInstalled() : FileStatus::incomplete(-1);
    // A file of the right size that fails the trust check is still reported as not installed.
    if (!isTrusted(path, models))
        return FileStatus::notInstalled();
    if (!S_ISREG(st.st_mode))
        return FileStatus::incomplete(-1);
    return st.st_size == file.bytes ? FileStatus::installed() : FileStatus::incomplete(st.st_size);
}

bool readyForQueries(const Defaults& defaults)
{
    // Consent and the file are tested first, so the program search runs only when both hold.
    if (!defaults.boolean(QStringLiteral("embeddingGemmaLicenseAccepted"), false))
        return false;
    if (status(EmbeddingGemmaManifest::textModel()) != FileStatus::installed())
        return false;
    return EmbeddingGemmaInference::resolveBinary().has_value();
}

void uninstall()
{
    const QString folder = root();
    if (folder.isEmpty())
        return;
    // A folder that does not exist is no error here. Helpers lies beside this folder and is kept.
    std::filesystem::remove_all(nativePath(folder));
}

void ensureDirectory()
{
    const QString folder = root();
    if (folder.isEmpty())
        throw std::filesystem::filesystem_error("no private folder for the model",
                                                std::make_error_code(std::errc::permission_denied));
    std::filesystem::create_directories(nativePath(folder));
}

// Gives 64 lower-case hexadecimal digits, the manifest's form. Reading in 1 MiB pieces keeps
// memory use the same for any file size.
QString sha256(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "open");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    std::vector<unsigned char> buffer(kChunk);
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first because close() may overwrite errno.
            const int e = errno;
            ::close(fd);
            throw std::system_error(e, std::generic_category(), "read");
        }
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx.get(), buffer.data(), size_t(n));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace qm::EmbeddingGemmaStore
