#pragma once
// Finds the catalogued volume a detected volume is (by its identity keys), or
// the device it belongs to (by serial and the other device keys), and
// registers a new device and volume when neither is known. The records are
// brought up to date with what the probe saw (mount path, space, last seen);
// saving the registry is the caller's step.
#include "DetectedVolume.h"

#include <optional>

namespace qm {

class Device;
class RegistryStore;
class VolumeRecord;

struct RegisteredVolume {
    Device* device = nullptr;
    VolumeRecord* volume = nullptr;
    bool isNewDevice = false;
};

RegisteredVolume findOrRegister(RegistryStore& registry, const DetectedVolume& detected);

// The catalogued volume the detected one is, with its device; nothing when
// it is not catalogued. Changes nothing.
std::optional<RegisteredVolume> findRegistered(const RegistryStore& registry, const DetectedVolume& detected);

// findOrRegister, then the registry saved; nothing with the reason in
// `failure` when it could not be saved.
std::optional<RegisteredVolume> registerVolume(RegistryStore& registry, const DetectedVolume& detected,
                                               QString& failure);

} // namespace qm
