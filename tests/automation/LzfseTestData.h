#pragma once
// Inputs for the codec tests: text that compresses like a catalog's, with
// long-distance repeats, and bytes that do not compress at all.
#include "LzfseStream.h"

#include <QByteArray>

#include <cstdint>

namespace qm::test {

// Words from a small vocabulary, with every so often a repeat of a line from
// far back, so encoders find matches reaching into earlier blocks.
QByteArray catalogLikeText(int64_t size, uint32_t seed = 1);
QByteArray randomBytes(int64_t size, uint32_t seed = 2);

QByteArray lzfseEncode(const QByteArray& data);
// Raises what LzfseStream::decode raises.
QByteArray lzfseDecode(const QByteArray& stream);
QList<LzfseStream::Block> lzfseBlocks(const QByteArray& stream);

} // namespace qm::test
