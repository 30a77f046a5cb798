/*
 * Builds the images, PDFs, videos, property lists and extended attributes that the capture tests
 * read back. Most of the work goes through libraries or the ffmpeg program, but PDFs are assembled
 * byte by byte, including the optional RC4 encryption, and MP4 rotation is patched into an
 * existing file. The property list builders all end in toBinary, which also frees the tree they
 * made. Failures come back as false, an empty optional or an empty byte array, so a test can
 * assert or skip.
 */
#include "CaptureFixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>
#include <plist/plist.h>

#include <sys/xattr.h>

namespace qm::test {

bool saveImage(const QImage& image, const QString& path, int quality)
{
    QImageWriter writer(path);
    writer.setQuality(quality);
    return writer.write(image);
}

bool writeMetadata(const QString& path, const QList<QPair<QString, QString>>& fields)
{
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        if (!image.get())
            return false;
        // The write at the end stores the complete set, so what the file already holds is loaded
        // first in order to survive it.
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        Exiv2::IptcData& iptc = image->iptcData();
        for (const auto& [key, value] : fields) {
            const std::string k = key.toStdString();
            const std::string v = value.toStdString();
            if (key.startsWith(QLatin1String("Iptc."))) {
                // Repeatable datasets (keywords) get one datum per call.
                Exiv2::Iptcdatum datum{Exiv2::IptcKey(k)};
                datum.setValue(v);
                iptc.add(datum);
            } else {
                // Assigning through [] creates or overwrites the tag, so an Exif key given twice
                // keeps its last value.
                exif[k] = v;
            }
        }
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool writeHeic(const QImage& source, const QString& path, const QList<QPair<QString, QString>>& exifFields)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    // From here on each step runs only if those before it succeeded, and the releases at the end
    // run in either case. That is why the pointers start as null and are tested before release.
    bool ok = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok;
    heif_image* image = nullptr;
    heif_image_handle* handle = nullptr;
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    if (ok) {
        heif_encoder_set_lossy_quality(encoder, 90);
        ok = heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code == heif_error_Ok
            && heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code == heif_error_Ok;
    }
    if (ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Rows are copied one at a time because both sides may pad them: the plane advances by its
        // own stride, and only width times 3 bytes of each scan line are pixels.
        for (int y = 0; y < rgb.height(); ++y)
            memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
        ok = heif_context_encode_image(context, image, encoder, nullptr, &handle).code == heif_error_Ok;
    }
    if (ok && !exifFields.isEmpty()) {
        Exiv2::ExifData exif;
        for (const auto& [key, value] : exifFields)
            exif[key.toStdString()] = value.toStdString();
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        // The Exif data is attached to the encoded image, so the handle from the encoding step
        // must exist by now.
        ok = heif_context_add_exif_metadata(context, handle, blob.data(), int(blob.size())).code == heif_error_Ok;
    }
    if (ok)
        ok = heif_context_write_to_file(context, QFile::encodeName(path).constData()).code == heif_error_Ok;
    if (handle)
        heif_image_handle_release(handle);
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

namespace {

// The standard security handler's padding string.
const QByteArray kPad = QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");

// RC4 is symmetric, so the same call encrypts and decrypts. The key needs at least one byte, since
// its size is the divisor that repeats it over the 256 steps of the setup.
QByteArray rc4(const QByteArray& key, const QByteArray& data)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data.size(), '\0');
    for (qsizetype n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = static_cast<char>(data[n] ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

QByteArray padded(const QByteArray& password)
{
    // The result is exactly 32 bytes: a short password is filled up, a longer one is cut, and an
    // empty one gives the padding string itself.
    return (password + kPad).left(32);
}

QByteArray md5(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

} // namespace

QByteArray makePdf(const PdfSpec& spec)
{
    const QByteArray fileId = md5("quillmarsh test pdf");
    const int32_t permissions = -4;
    QByteArray key;
    QByteArray ownerEntry;
    QByteArray userEntry;
    if (spec.encrypted) {
        // The order matters: the owner entry goes into the hash that yields the file key, and the
        // user entry is then made with that key. Keys are cut to 5 bytes, the 40 bits of revision
        // 2.
        ownerEntry = rc4(md5(padded(spec.ownerPassword)).left(5), padded(spec.userPassword));
        QByteArray input = padded(spec.userPassword) + ownerEntry;
        // Appends the low byte first: -4 is 0xFFFFFFFC, so FC FF FF FF is added.
        for (int i = 0; i < 4; ++i)
            input.append(static_cast<char>((uint32_t(permissions) >> (8 * i)) & 0xFF));
        input += fileId;
        key = md5(input).left(5);
        userEntry = rc4(key, kPad);
    }
    auto text = [&](const QString& value, int object) {
        QByteArray bytes = value.toLatin1();
        if (spec.encrypted) {
            // Each string is encrypted under a key of its own: the 5-byte file key, three bytes of
            // object number and two of generation 0, hashed and cut to 10 bytes. The number passed
            // in must therefore be that of the object holding the string, 3 for the info
            // dictionary.
            QByteArray objectKey = key;
            objectKey.append(char(object & 0xFF)).append(char((object >> 8) & 0xFF)).append(char((object >> 16) & 0xFF));
            objectKey.append(char(0)).append(char(0));
            bytes = rc4(md5(objectKey).left(10), bytes);
        }
        return "<" + bytes.toHex() + ">";
    };

    // The position in this list fixes the object number, and other objects refer to it in plain
    // text: catalog 1, page tree 2, info 3, encryption 4, pages from 5 on. Without encryption a
    // null object keeps slot 4 filled, so the pages don't move.
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    QByteArray kids;
    for (int i = 0; i < spec.pages; ++i)
        kids += QByteArray::number(5 + i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(spec.pages) + " >>";
    QByteArray info = "<< /Producer " + text(QStringLiteral("Test Writer"), 3);
    // A null text leaves the key out, whereas an empty one that isn't null writes the key with an
    // empty string.
    if (!spec.title.isNull())
        info += " /Title " + text(spec.title, 3);
    if (!spec.author.isNull())
        info += " /Author " + text(spec.author, 3);
    if (!spec.keywords.isNull())
        info += " /Keywords " + text(spec.keywords, 3);
    if (!spec.creationDate.isNull())
        info += " /CreationDate " + text(spec.creationDate, 3);
    info += " >>";
    objects << info;
    objects << (spec.encrypted ? "<< /Filter /Standard /V 1 /R 2 /O <" + ownerEntry.toHex() + "> /U <" + userEntry.toHex()
                                     + "> /P " + QByteArray::number(permissions) + " >>"
                               : QByteArray("null"));
    for (int i = 0; i < spec.pages; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>";

    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, as the cross-reference table needs the offset of
        // the object's first byte.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Object 0 is the head of the free list, so the count is one more than the objects: a single
    // page makes 5 objects and "0 6". Each entry must be exactly 20 bytes, hence the space before
    // the newline.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /Info 3 0 R";
    if (spec.encrypted)
        pdf += " /Encrypt 4 0 R";
    // The first id must be the one hashed into the file key, or a reader would derive a different
    // key.
    pdf += " /ID [<" + fileId.toHex() + "> <" + fileId.toHex() + ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

std::optional<QString> ffmpegProgram()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty())
        return std::nullopt;
    return program;
}

bool runFfmpeg(const QStringList& arguments)
{
    const auto program = ffmpegProgram();
    if (!program)
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With -y an existing output file is overwritten; otherwise ffmpeg would ask first.
    process.start(*program, QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    if (!process.waitForFinished(60000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool rotateMp4QuarterTurn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf("tkhd");
    if (at < 0)
        return false;
    const bool version1 = bytes[at + 4] == 1;
    // In version 0 the matrix starts 40 bytes after the box type. Version 1 widens two times and
    // the duration from 4 to 8 bytes each, which adds 12 and makes 52.
    const qsizetype matrix = at + 4 + (version1 ? 52 : 40);
    // a b u / c d v / x y w in 16.16 (and 2.30 for u v w) fixed point.
    const uint32_t values[9] = {0, 0x00010000, 0, 0xFFFF0000, 0, 0, 0, 0, 0x40000000};
    // Writes the nine values with the high byte first over the old 36 bytes, so the file keeps its
    // size and no offset in it shifts. 0xFFFF0000 is -1.0 in 16.16, which makes a quarter turn of
    // a=0, b=1, c=-1, d=0. Only the first track header found is changed.
    for (int i = 0; i < 9; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[matrix + 4 * i + b] = char((values[i] >> (24 - 8 * b)) & 0xFF);
    // Reading left the position at the end, and without this step the bytes would be appended.
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

bool setAttribute(const QString& path, const QString& name, const QByteArray& value)
{
    // The l variant acts on a symbolic link itself and not on its target. Flags of 0 let the call
    // create the attribute or replace it.
    return ::lsetxattr(QFile::encodeName(path).constData(), name.toUtf8().constData(), value.constData(),
                       size_t(value.size()), 0)
        == 0;
}

namespace {

// Takes ownership of root and frees it, so callers must not use the tree afterwards. The library's
// buffer is copied into the byte array before it is released.
QByteArray toBinary(plist_t root)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    QByteArray out(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    plist_free(root);
    return out;
}

} // namespace

QByteArray binaryPlist(const QStringList& texts)
{
    plist_t array = plist_new_array();
    // The array owns each appended string, so freeing the array in toBinary frees them too.
    for (const QString& t : texts)
        plist_array_append_item(array, plist_new_string(t.toUtf8().constData()));
    return toBinary(array);
}

QByteArray binaryPlist(const QString& text)
{
    return toBinary(plist_new_string(text.toUtf8().constData()));
}

QByteArray xmlToBinaryPlist(const QByteArray& xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    // The root stays null if the XML can't be parsed, and the result is then empty.
    return root ? toBinary(root) : QByteArray();
}

} // namespace qm::test
