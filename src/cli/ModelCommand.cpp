// quillmarsh model status | download [--media] | remove
//
// The optional embedding model from the terminal, through the objects the
// settings use: `status` tells each file's state, whether the model is ready
// for meaning search, how it would be served and which backend is in use;
// `download` fetches what is missing with its progress on one line redrawn in
// place (Ctrl+C cancels); `remove` deletes the model folder. After a change
// the backend registration is refreshed as the application does. Consent to
// the model's license notice is the setting "embeddingGemmaLicenseAccepted"
// (or -embeddingGemmaLicenseAccepted YES for one run); this command never
// gives it.
#include "CommandLine.h"
#include "Commands.h"

#include "ByteCountFormat.h"
#include "DebugLog.h"
#include "Defaults.h"
#include "EmbeddingBackends.h"
#include "EmbeddingGemmaDownloader.h"
#include "EmbeddingGemmaInference.h"
#include "EmbeddingGemmaManifest.h"
#include "EmbeddingGemmaRuntime.h"
#include "EmbeddingGemmaStore.h"
#include "ObjectDetector.h"
#include "PlaceNamer.h"
#include "ReadmeLocation.h"
#include "WordVectorBackend.h"

#include <QFileInfo>
#include <QTextStream>

#include <csignal>
#include <exception>

namespace qm::cli {

namespace {

const char* const kUsage = "usage: quillmarsh model status | download [--media] | remove";

const char* const kHelp =
    "Manages the optional EmbeddingGemma model for meaning search, downloaded on demand to this\n"
    "computer at a pinned revision and checked against its size and checksum before use.\n"
    "\n"
    "  status            each file's state, whether the model is ready and how it is served\n"
    "  download          fetch the text model (Ctrl+C cancels); files already whole are kept\n"
    "    --media         also fetch the image and audio projector\n"
    "  remove            delete the downloaded model files\n"
    "\n"
    "Downloading needs your acceptance of the EmbeddingGemma license notice: the setting\n"
    "embeddingGemmaLicenseAccepted, or -embeddingGemmaLicenseAccepted YES before the command.\n"
    "Serving the model needs llama.cpp's llama-server or llama-embedding.\n";

// Polled by the download's cancel callback. It is never set back to 0, so a signal that arrives
// between two polls is not lost.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

// Reads the setting on each call, so the status lines and the download progress use the same
// units; without the setting, ByteCountFormat::file is used.
QString sizeText(int64_t bytes)
{
    return Defaults::shared().boolean(QStringLiteral("display.binaryUnits"), false) ? ByteCountFormat::binary(bytes)
                                                                                   : ByteCountFormat::file(bytes);
}

// An installed file is shown with the manifest's size, an incomplete one with the bytes that its
// status reports, so the two figures come from different places.
QString statusText(const EmbeddingGemmaManifest::File& file)
{
    using Status = EmbeddingGemmaStore::FileStatus;
    const Status s = EmbeddingGemmaStore::status(file);
    switch (s.state) {
    case Status::State::notInstalled:
        // Leaves the switch for the shared return at the end.
        break;
    case Status::State::installed:
        return QStringLiteral("Installed (") + sizeText(file.bytes) + QLatin1Char(')');
    case Status::State::incomplete:
        return QStringLiteral("Incomplete (") + sizeText(s.bytes) + QLatin1Char(')');
    }
    return QStringLiteral("Not installed");
}

// Returns 0 whatever state it finds: a missing model is an answer here, not a failure.
int runStatus(QTextStream& out)
{
    const Defaults& defaults = Defaults::shared();
    // Comes before the lines on readiness and on the backend in use, so that they describe the
    // files and settings as they are now.
    EmbeddingGemmaRuntime::refreshRegistration(defaults);
    const EmbeddingGemmaManifest::File& text = EmbeddingGemmaManifest::textModel();
    out << "Text model: " << statusText(text) << "\n";
    out << "Media projector: " << statusText(EmbeddingGemmaManifest::mediaProjector()) << "\n";
    out << "Ready for meaning search: " << (EmbeddingGemmaStore::readyForQueries(defaults) ? "yes" : "no") << "\n";
    out << "Inference helper: " << EmbeddingGemmaInference::statusLine() << "\n";
    const EmbeddingBackends::BackendPtr backend = EmbeddingBackends::current();
    out << "Meaning search uses: " << (backend ? backend->displayName() : QStringLiteral("nothing (it is off)"))
        << "\n";
    out << "Folder: " << EmbeddingGemmaStore::root() << "\n";
    // The data the program carries: where each file was found, or that it was
    // not (its feature is then off).
    const auto found = [](const QString& path) {
        // Only a regular file counts, so a folder of that name is "not found". A relative path is
        // printed as an absolute one.
        return QFileInfo(path).isFile() ? QFileInfo(path).absoluteFilePath() : QStringLiteral("not found");
    };
    out << "Word vectors: " << found(WordVectorBackend::tablePath()) << "\n";
    out << "Image-label model: " << found(ObjectDetector::modelDirectory() + QStringLiteral("/centernet.json")) << "\n";
    out << "Place names: " << PlaceNamer::bundledDataPath().value_or(QStringLiteral("not found")) << "\n";
    // Advice follows only when the text model is not fully installed; a missing media projector
    // alone gives none. The checksum is looked at first because accepting the license would not
    // help a build that cannot download.
    if (EmbeddingGemmaStore::status(text) != EmbeddingGemmaStore::FileStatus::installed()) {
        // A build without the files' checksums refuses every download: the
        // file is then placed by hand.
        if (!EmbeddingGemmaDownloader::isPinned(text.sha256))
            out << "This build cannot download the model (it carries no checksum of its files). To install "
                   "it by hand, put "
                << text.name << " in the folder above, give -embeddingGemmaLicenseAccepted YES "
                   "-preferEmbeddingGemma YES before a command (or those settings), and install llama.cpp's "
                   "llama-server; see \"The optional model and llama.cpp\" in "
                << ReadmeLocation::path() << ".\n";
        else if (defaults.boolean(QStringLiteral("embeddingGemmaLicenseAccepted"), false))
            out << "To install it: quillmarsh model download\n";
        else
            out << "To install it, accept the EmbeddingGemma license notice and download:\n"
                   "  quillmarsh -embeddingGemmaLicenseAccepted YES model download\n";
    }
    EmbeddingGemmaInference::shutdown();
    return 0;
}

// Returns 0 when the download completes, 3 when it was cancelled and 1 for other errors.
int runDownload(bool includeMedia, QTextStream& out, QTextStream& err)
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    // Length of the line now on the terminal, without its padding; 0 means that nothing has been
    // drawn.
    int drawn = 0;
    auto draw = [&](const EmbeddingGemmaProgress& p) {
        const QString line = p.phase + QStringLiteral(": ") + sizeText(p.bytesDone) + QStringLiteral(" of ")
                             + sizeText(p.bytesTotal);
        // The carriage return goes back to the line's start, and spaces cover what a longer line
        // left behind: after 30 characters, a line of 27 gets 3 spaces. A longer new line would
        // give a negative count, hence the max with 0.
        out << '\r' << line << QString(std::max<int>(0, drawn - int(line.size())), QLatin1Char(' '));
        out.flush();
        drawn = int(line.size());
    };
    // Ends the redrawn line, so that the next message does not start in the middle of it. With no
    // progress drawn it adds no empty line. Each way out of the download calls it before printing
    // anything else.
    auto endLine = [&] {
        if (drawn > 0)
            out << "\n";
        out.flush();
    };
    try {
        EmbeddingGemmaDownloader::run(includeMedia, [] { return interrupted != 0; }, draw);
        endLine();
        // Runs only after a complete download, since the registration depends on the files now in
        // place. A cancelled or failed download throws and skips both calls.
        EmbeddingGemmaRuntime::refreshRegistration();
        EmbeddingGemmaInference::shutdown();
        return 0;
    } catch (const EmbeddingGemmaDownloadError& e) {
        endLine();
        err << e.message() << "\n";
        // A cancellation arrives as an exception like other download errors; only its kind tells
        // them apart.
        return e.kind() == EmbeddingGemmaDownloadError::Kind::cancelled ? 3 : 1;
    } catch (const std::exception& e) {
        endLine();
        err << "quillmarsh model: " << e.what() << "\n";
    }
    return 1;
}

int runRemove(QTextStream& out, QTextStream& err)
{
    try {
        EmbeddingGemmaStore::uninstall();
    } catch (const std::exception& e) {
        err << "quillmarsh model: " << e.what() << "\n";
        // Refreshed after a failure too, because the removal may have got through part of the
        // files before it threw.
        EmbeddingGemmaRuntime::refreshRegistration();
        return 1;
    }
    // Follows the deletion, so that the registration is worked out without the removed files.
    EmbeddingGemmaRuntime::refreshRegistration();
    EmbeddingGemmaInference::shutdown();
    out << "The downloaded model files are removed.\n";
    return 0;
}

} // namespace

// Collects all arguments before acting, so options may stand before or after the action: "--media
// download" and "download --media" mean the same. Nothing is downloaded or removed until the whole
// line has been accepted.
int runModel(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(DebugLog::terminal());
    const QString command = QStringLiteral("model");
    const QString usage = QString::fromLatin1(kUsage);

    QStringList words;
    bool media = false;
    bool optionsEnded = false;
    for (const QString& a : arguments) {
        // After "--" everything is a plain word, so "download -- --media" has two words and is
        // refused as having an unexpected argument.
        if (optionsEnded || !a.startsWith(QLatin1String("--"))) {
            words << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (isHelpOption(a)) {
            // Answers at once, without looking at the arguments that follow; an unknown option
            // that comes earlier is reported instead.
            return printHelp(usage, QString::fromLatin1(kHelp));
        } else if (a == QLatin1String("--media")) {
            media = true;
        } else {
            return usageError(command, QStringLiteral("unknown option \"%1\"").arg(a), usage);
        }
    }
    if (words.isEmpty())
        return usageError(command, QStringLiteral("say status, download or remove"), usage);
    // words[1] exists here, and it is the first word too many; exactly one word remains after this
    // test.
    if (words.size() > 1)
        return usageError(command, QStringLiteral("unexpected argument \"%1\"").arg(words[1]), usage);
    const QString action = words.front();
    // Checked ahead of the action itself, so "remove --media" stops here before anything is
    // deleted.
    if (media && action != QLatin1String("download"))
        return usageError(command, QStringLiteral("--media goes with download"), usage);
    if (action == QLatin1String("status"))
        return runStatus(out);
    if (action == QLatin1String("download"))
        return runDownload(media, out, err);
    if (action == QLatin1String("remove"))
        return runRemove(out, err);
    // Reached by any single word that is not one of the three actions; the comparison is exact, so
    // "Status" ends here too.
    return usageError(command, QStringLiteral("unknown action \"%1\"").arg(action), usage);
}

} // namespace qm::cli
