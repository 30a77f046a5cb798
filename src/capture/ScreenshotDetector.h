#pragma once
// Decides whether an image file is a screen capture: first by the default
// file names screen-capture tools give in several languages (no file access),
// then by the screen-capture marker attribute that macOS writes, read from
// the file itself and never through a symbolic link.
#include <QString>
#include <QStringList>

#include <optional>

namespace qm::ScreenshotDetector {

// The lower-case name prefixes, in the order they are tested.
const QStringList& prefixes();

// `name` is the last path component; `path` the file to ask for the marker
// attribute when no prefix matches. Never fails: every error gives false.
bool isScreenshot(const QString& name, const std::optional<QString>& path = std::nullopt);

} // namespace qm::ScreenshotDetector
