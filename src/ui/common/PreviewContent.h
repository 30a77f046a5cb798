#pragma once
// What the preview window shows for one file: an image with its orientation
// applied, the first page of a PDF, the start of a text file, or else the
// file's icon with its name, size and kind. Reading is bounded: a text file
// gives at most its first 64 KiB.
#include <QIcon>
#include <QImage>
#include <QString>

namespace qm {

struct PreviewContent {
    enum class Kind { image, pdfPage, text, details };
    Kind kind = Kind::details;
    QImage image;    // image, pdfPage
    QString text;    // text: the file's start; details: name, size and kind, one per line
    QIcon icon;      // details

    static constexpr qint64 textLimit = 64 * 1024;

    static PreviewContent load(const QString& path);
};

} // namespace qm
