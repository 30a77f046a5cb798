// The optional model's files: the manifest's addresses, what state a file on
// disk is in, when the model counts as ready, and the private fallback
// folder that stands in for a missing data home.
#include "Defaults.h"
#include "EmbeddingGemmaManifest.h"
#include "EmbeddingGemmaStore.h"
#include "GemmaTestKit.h"

#include <QUrlQuery>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test;
using Status = EmbeddingGemmaStore::FileStatus;

namespace qm::EmbeddingGemmaStore {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// FileStatus. Without it a failed comparison would print the raw bytes of the value.
void PrintTo(const FileStatus& s, std::ostream* os)
{
    *os << (s.state == FileStatus::State::installed ? "installed"
            : s.state == FileStatus::State::incomplete ? "incomplete" : "notInstalled")
        << "(" << s.bytes << ")";
}
} // namespace qm::EmbeddingGemmaStore

namespace {

// The settings live in a folder of their own, apart from the model's home, and the folder must be
// declared before the settings that are opened in it.
class EmbeddingGemmaStoreTest : public ::testing::Test {
protected:
    GemmaHome home;
    TempDir settingsDir;
    Defaults defaults{settingsDir.file("q.conf")};
};

} // namespace

TEST_F(EmbeddingGemmaStoreTest, ManifestAddressesAreExactAndHostsOnlyHttpsOrLoopback)
{
    // No base address is set at this point, so this checks the built-in host's scheme and the
    // exact path with its pinned revision.
    const QUrl url = EmbeddingGemmaManifest::textModel().url(defaults);
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.path(), "/ggml-org/embeddinggemma-2-GGUF/resolve/bfcd298762cc34d0357ece5ebdd31791a3a374d8/"
                          "embeddinggemma-2-Q8_0.gguf");
    EXPECT_EQ(url.query(), "download=true");
    EXPECT_EQ(EmbeddingGemmaManifest::modelCardURL(defaults).path(), "/google/embeddinggemma-2");
    EXPECT_EQ(EmbeddingGemmaManifest::prohibitedUseURL(defaults).path(), "/gemma/prohibited_use_policy");
    EXPECT_EQ(EmbeddingGemmaManifest::textModel().bytes, 309'855'456);
    EXPECT_EQ(EmbeddingGemmaManifest::mediaProjector().bytes, 554'821'056);
    // Without media the list is the text model alone; with media the projector comes last, so the
    // text model is handled before it.
    EXPECT_EQ(EmbeddingGemmaManifest::files(false).size(), 1u);
    EXPECT_EQ(EmbeddingGemmaManifest::files(true).back(), EmbeddingGemmaManifest::mediaProjector());

    const QUrl fallback(QStringLiteral("https://fallback.example"));
    // Of an accepted address the scheme, host and port are kept and the path is dropped. HTTPS may
    // name any host, while plain HTTP must name this computer. Another scheme, a user name in the
    // address or text that does not parse gives the fallback.
    struct Case {
        const char* setting;
        const char* host;
    } cases[] = {
        {"https://mirror.example:8443/ignored/path", "https://mirror.example:8443"},
        {"http://127.0.0.1:5555", "http://127.0.0.1:5555"},
        {"http://localhost:80", "http://localhost:80"},
        {"http://mirror.example", "https://fallback.example"},
        {"ftp://127.0.0.1", "https://fallback.example"},
        {"https://user:pw@mirror.example", "https://fallback.example"},
        {"not a url", "https://fallback.example"},
        {"", "https://fallback.example"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EmbeddingGemmaManifest::acceptedHost(c.setting, fallback).toString(), c.host) << c.setting;

    // The same setting taken through a whole address: the host changes, while path, revision and
    // query stay as the manifest has them.
    defaults.set("embeddingGemmaBaseURL", "http://127.0.0.1:5555");
    EXPECT_EQ(EmbeddingGemmaManifest::textModel().url(defaults).toString(),
              "http://127.0.0.1:5555/ggml-org/embeddinggemma-2-GGUF/resolve/"
              "bfcd298762cc34d0357ece5ebdd31791a3a374d8/embeddinggemma-2-Q8_0.gguf?download=true");
}

TEST_F(EmbeddingGemmaStoreTest, StatusFollowsTheSizeOnly)
{
    const auto& text = EmbeddingGemmaManifest::textModel();
    EXPECT_EQ(EmbeddingGemmaStore::root(), home.modelFolder());
    EXPECT_EQ(EmbeddingGemmaStore::status(text), Status::notInstalled());
    // The second argument shifts the size, here to 309,855,455 bytes, one short. The status
    // carries the size found.
    home.install(text, -1);
    EXPECT_EQ(EmbeddingGemmaStore::status(text), Status::incomplete(text.bytes - 1));
    home.install(text);
    EXPECT_EQ(EmbeddingGemmaStore::status(text), Status::installed());

    // A size that cannot be read: a name that loops, and a folder.
    const auto& media = EmbeddingGemmaManifest::mediaProjector();
    // Something does hold the name, so the answer is incomplete and not notInstalled, with -1 in
    // place of a size.
    ASSERT_EQ(::symlink(QFile::encodeName(home.modelPath(media)).constData(),
                        QFile::encodeName(home.modelPath(media)).constData()), 0);
    EXPECT_EQ(EmbeddingGemmaStore::status(media), Status::incomplete(-1));
    // The link has to go first, as a folder cannot be made under a name already taken.
    ASSERT_TRUE(QFile::remove(home.modelPath(media)));
    ASSERT_TRUE(QDir().mkpath(home.modelPath(media)));
    EXPECT_EQ(EmbeddingGemmaStore::status(media), Status::incomplete(-1));
}

TEST_F(EmbeddingGemmaStoreTest, ReadyNeedsConsentThenModelThenProgram)
{
    // Program and model are in place from the start, so consent is the one thing missing. Each
    // later step puts back what the last one removed before it takes away something else, so every
    // refusal has a single cause.
    home.useServer();
    home.install();
    EXPECT_FALSE(EmbeddingGemmaStore::readyForQueries(defaults)) << "no consent";
    defaults.set("embeddingGemmaLicenseAccepted", true);
    EXPECT_TRUE(EmbeddingGemmaStore::readyForQueries(defaults));
    qunsetenv("QUILLMARSH_LLAMA_SERVER");
    EXPECT_FALSE(EmbeddingGemmaStore::readyForQueries(defaults)) << "no program";
    home.useServer();
    home.install(EmbeddingGemmaManifest::textModel(), -1);
    EXPECT_FALSE(EmbeddingGemmaStore::readyForQueries(defaults)) << "a byte short";
    // The projector is complete here, but it cannot stand in for the text model.
    ASSERT_TRUE(QFile::remove(home.modelPath()));
    home.install(EmbeddingGemmaManifest::mediaProjector());
    EXPECT_FALSE(EmbeddingGemmaStore::readyForQueries(defaults)) << "projector alone";
}

TEST_F(EmbeddingGemmaStoreTest, DigestUninstallAndFolder)
{
    writeFile(home.dir.file("empty"), QByteArray());
    EXPECT_EQ(EmbeddingGemmaStore::sha256(home.dir.file("empty")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // More than one read's worth: pieces must join up.
    writeFile(home.dir.file("big"), QByteArray(3 * 1024 * 1024 + 5, 'a'));
    // 64 hexadecimal digits, the form in which the manifest pins its digests. The comparison with
    // the empty file shows that the content went into the hash.
    EXPECT_EQ(EmbeddingGemmaStore::sha256(home.dir.file("big")).size(), 64);
    EXPECT_NE(EmbeddingGemmaStore::sha256(home.dir.file("big")), EmbeddingGemmaStore::sha256(home.dir.file("empty")));
    // A file that cannot be opened raises an error and does not return a digest, so it cannot be
    // mistaken for an empty file.
    EXPECT_THROW(EmbeddingGemmaStore::sha256(home.dir.file("missing")), std::system_error);

    EXPECT_NO_THROW(EmbeddingGemmaStore::uninstall()) << "never installed";
    EXPECT_NO_THROW(EmbeddingGemmaStore::ensureDirectory());
    EXPECT_TRUE(QFileInfo(home.modelFolder()).isDir());
    home.install();
    // A leftover partial file is in the folder too, and removing the model must take the whole
    // folder with it.
    writeFile(home.modelFolder() + "/embeddinggemma-2-Q8_0.gguf.partial", QByteArray("x"));
    EmbeddingGemmaStore::uninstall();
    EXPECT_FALSE(QFileInfo::exists(home.modelFolder()));
}

TEST_F(EmbeddingGemmaStoreTest, WithoutDataHomeThePrivateFolderIsUsedAndGuarded)
{
    const QString privateHome = home.dir.file("pw-home");
    // An empty first argument stands for the missing data home. The call also creates the folder
    // under the private home, which is why its mode can be read straight afterwards.
    const QString models = EmbeddingGemmaStore::modelsFolderFor(QString(), privateHome);
    ASSERT_EQ(models, privateHome + "/.local/share/Quillmarsh/Models");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(models).constData(), &st), 0);
    // The mask keeps the permission bits and drops the file type. 0700 gives access to the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(models.startsWith(QDir::tempPath() + "/Quillmarsh")) << "never the shared temporary folder";

    ASSERT_EQ(::chmod(QFile::encodeName(models).constData(), 0777), 0);
    // An existing folder with loose permissions is refused with an empty path; it is not tightened
    // and then used.
    EXPECT_EQ(EmbeddingGemmaStore::modelsFolderFor(QString(), privateHome), QString()) << "others may write";
    ASSERT_EQ(::chmod(QFile::encodeName(models).constData(), 0700), 0);
    // Giving a folder to another user needs root, so other runs leave this part out. The mode was
    // set back to 0700 first, which makes the owner the only thing wrong.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(models).constData(), 65534, 65534), 0);
        EXPECT_EQ(EmbeddingGemmaStore::modelsFolderFor(QString(), privateHome), QString()) << "another owner";
    }
    // With neither home known there is no folder at all. In the next line a given data home is
    // enough by itself, and its path has no .local/share part.
    EXPECT_EQ(EmbeddingGemmaStore::modelsFolderFor(QString(), QString()), QString());
    EXPECT_EQ(EmbeddingGemmaStore::modelsFolderFor("/data", QString()), "/data/Quillmarsh/Models");
}

TEST_F(EmbeddingGemmaStoreTest, FilesOthersMayChangeArePassedOver)
{
    home.install();
    const QByteArray model = QFile::encodeName(home.modelPath());
    // The size is still right; write permission for group and others alone makes the file count as
    // absent.
    ASSERT_EQ(::chmod(model.constData(), 0666), 0);
    EXPECT_EQ(EmbeddingGemmaStore::status(EmbeddingGemmaManifest::textModel()), Status::notInstalled());
    ASSERT_EQ(::chmod(model.constData(), 0644), 0);
    // The file's own mode is good again. Write permission on a folder is enough to rename or
    // replace what is in it, so the folder is checked as well.
    ASSERT_EQ(::chmod(QFile::encodeName(home.modelFolder()).constData(), 0775), 0);
    EXPECT_EQ(EmbeddingGemmaStore::status(EmbeddingGemmaManifest::textModel()), Status::notInstalled())
        << "group may replace it";
    ASSERT_EQ(::chmod(QFile::encodeName(home.modelFolder()).constData(), 0755), 0);
    EXPECT_EQ(EmbeddingGemmaStore::status(EmbeddingGemmaManifest::textModel()), Status::installed());

    // A helper others may write is not run.
    ASSERT_TRUE(QDir().mkpath(home.helpers()));
    const QString helper = home.helpers() + "/llama-server";
    ASSERT_TRUE(QFile::copy(fakeLlama("llama-server"), helper));
    ::chmod(QFile::encodeName(home.helpers()).constData(), 0755);
    // Sets the exact mode, so the result does not depend on the umask or on the mode of the copied
    // file.
    ASSERT_EQ(::chmod(QFile::encodeName(helper).constData(), 0755), 0);
    EXPECT_EQ(EmbeddingGemmaInference::resolveBinary(), helper);
    // 0757 keeps every execute bit and adds write permission for others, so the refusal is about
    // who may change the program and not about whether it can run.
    ASSERT_EQ(::chmod(QFile::encodeName(helper).constData(), 0757), 0);
    EXPECT_EQ(EmbeddingGemmaInference::resolveBinary(), std::nullopt);
    if (::geteuid() == 0) {
        // Back to the mode accepted above, so that ownership is the single difference.
        ASSERT_EQ(::chmod(QFile::encodeName(helper).constData(), 0755), 0);
        ASSERT_EQ(::chown(QFile::encodeName(helper).constData(), 65534, 65534), 0);
        EXPECT_EQ(EmbeddingGemmaInference::resolveBinary(), std::nullopt) << "another owner";
    }
}
