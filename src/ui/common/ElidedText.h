#pragma once
// How a one-line text is shortened to its room: the text itself when it
// fits, else with "…" (ElidedLabel and ElidedButton draw with this).
#include <QFontMetrics>
#include <QString>

namespace qm::ElidedText {

// A glyph's drawn width may pass its advance: this much room is kept.
inline constexpr int glyphSlack = 2;

QString fit(const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode, int room);
// The width of the text whole, and of its first few characters and "…":
// the least room worth giving it.
int wholeWidth(const QFontMetrics& metrics, const QString& text);
int leastWidth(const QFontMetrics& metrics, const QString& text);

} // namespace qm::ElidedText
