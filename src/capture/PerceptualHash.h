#pragma once
// 64-bit fingerprints of what an image looks like, so that look-alike images
// differ in few bits: a difference hash over a 9 x 8 grey raster and a DCT
// hash over 32 x 32, plus the difference hashes of a video's frames. Hashes
// are only ever compared with hashes made here, so the grey conversion and
// the downscaling filter are ours to fix; they must never change, or stored
// hashes stop matching new ones.
//
// Bits come out most significant first: the first comparison ends in bit 63.
// Everything here is stateless (apart from the cosine table, built once) and
// safe to call from several threads.
#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace qm::PerceptualHash {

// The file's first image, upright (its orientation applied), scaled down so
// neither side exceeds `maxPixel`; never enlarged. Nothing when the file
// cannot be decoded.
std::optional<QImage> decode(const QString& path, int maxPixel);

std::optional<uint64_t> dHash(const QImage& image);
std::optional<uint64_t> pHash(const QImage& image);

// Difference hashes of `count` frames spread over the video (never its
// start or end), near repeats removed; empty for anything without a usable
// video track or longer than 30 seconds to read.
QList<uint64_t> videoFrameHashes(const QString& path, int count);

// The sampling and hashing of videoFrameHashes over any frame source:
// frameAt(seconds) gives the frame nearest that time or nothing.
QList<uint64_t> frameHashes(std::optional<double> durationSeconds, int count,
                            const std::function<std::optional<QImage>(double)>& frameAt);

// Drops every hash that differs from the last one kept in fewer than
// `minDistance` bits.
QList<uint64_t> dedupeShots(const QList<uint64_t>& hashes, int minDistance);

int hammingDistance(uint64_t a, uint64_t b);

} // namespace qm::PerceptualHash
