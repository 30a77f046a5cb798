#pragma once
// Files the capture tests make for themselves: JPEGs with camera metadata
// written by exiv2, small PDFs (plain and encrypted), clips made by the
// ffmpeg program, extended attributes and property lists.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm::test {

// Saves an image in the format its extension names; false on failure.
bool saveImage(const QImage& image, const QString& path, int quality = 95);

// Writes Exif/IPTC fields into an existing image file, each value given in
// exiv2's text form for the tag's type ("1/250", "100 200", "ACME").
bool writeMetadata(const QString& path, const QList<QPair<QString, QString>>& fields);

// Encodes an image as HEIC with the given Exif fields; false when no HEVC
// encoder is available.
bool writeHeic(const QImage& image, const QString& path, const QList<QPair<QString, QString>>& exifFields);

struct PdfSpec {
    int pages = 1;
    QString title;
    QString author;
    QString keywords;
    QString creationDate; // PDF date text, "D:20210503142201Z"
    bool encrypted = false;
    QByteArray userPassword; // with encrypted: empty opens without a password
    QByteArray ownerPassword = "owner";
};
// A minimal valid PDF; encrypted ones use the standard 40-bit handler.
QByteArray makePdf(const PdfSpec& spec);

// The ffmpeg program, or nothing when it is not installed.
std::optional<QString> ffmpegProgram();
// Runs ffmpeg with the arguments (quietly, overwriting); true on success.
bool runFfmpeg(const QStringList& arguments);

// Marks the first track of an MP4 file as shown turned a quarter clockwise,
// as phones store portrait videos; false when the file has no track header.
bool rotateMp4QuarterTurn(const QString& path);

// Sets an extended attribute without following links; false when the file
// system refuses (the caller skips).
bool setAttribute(const QString& path, const QString& name, const QByteArray& value);

// Property-list bytes (binary form) of a list of texts and of one text.
QByteArray binaryPlist(const QStringList& texts);
QByteArray binaryPlist(const QString& text);
QByteArray xmlToBinaryPlist(const QByteArray& xml);

} // namespace qm::test
