#pragma once
// Byte counts as the user reads them in messages: decimal units (1 KB is
// 1000 bytes) with the precision a file size needs: whole bytes and KB, one
// decimal for MB, two from GB up, trailing zeros dropped ("1.5 GB", "2 GB").
// Zero reads "Zero KB". The decimal point is always ".", so a message reads
// the same whatever the locale.
#include <QString>

#include <cstdint>

namespace qm::ByteCountFormat {

QString file(int64_t bytes);

// The same texts in binary units (1 KB is 1024 bytes), for users who asked
// for them in the display settings.
QString binary(int64_t bytes);

// The process-wide choice of the display settings: every byte count the
// interface shows goes through `format`, which writes binary units while the
// switch is on and decimal ones otherwise. Read at each call, so a change
// shows at the next redraw. Written on the main thread, read anywhere.
void setUseBinary(bool on);
bool useBinary();
QString format(int64_t bytes);

} // namespace qm::ByteCountFormat
