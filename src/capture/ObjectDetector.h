#pragma once
// Finds which of the 80 everyday object classes (person, dog, car, ...) a photo
// shows, with the on-device CenterNet detector that ships as a graph model.
// The class score is the highest centre-point score of that class anywhere in
// the picture, so a class counts once however many instances there are.
//
// The model is loaded once per process on first use; a missing or broken
// model makes every call return nothing.
#include <QImage>
#include <QString>

#include <utility>
#include <vector>

namespace qm::ObjectDetector {

// Class name and score (0 to 1) for every class, in the model's class order.
std::vector<std::pair<QString, float>> classify(const QImage& image);

// True when the model could be loaded.
bool available();

// The folder holding "centernet.json" and its weights: the environment
// variable QUILLMARSH_MODEL_DIR, else "models" beside the program's share
// folder, else the folder the build fetched.
QString modelDirectory();

// The 80 class names in output order.
const std::vector<QString>& classNames();

} // namespace qm::ObjectDetector
