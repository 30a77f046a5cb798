#pragma once
// An open mounted volume (or the folder that stands for its root) through
// which catalogued paths are looked at. A catalogued path is only ever a
// name below the root: rows from an import or a damaged catalog may hold an
// absolute path, "..", or a path through a symbolic link that leads off the
// volume, and none of those is ever followed. Every lookup resolves below
// the root's own descriptor, so the answer is about the file inside the
// volume even when the mount point is renamed or replaced meanwhile.
//
// Lookups may run on any thread; the object only holds the descriptor.
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

class VolumeRoot {
public:
    // The root is opened as a path-only descriptor; a root that cannot be
    // opened is kept as the reason (errno) every lookup then reports.
    explicit VolumeRoot(const QString& rootPath);
    ~VolumeRoot();
    VolumeRoot(const VolumeRoot&) = delete;
    VolumeRoot& operator=(const VolumeRoot&) = delete;

    // True for a relative path whose components are all real names: not
    // empty, not absolute, no empty, "." or ".." component, no NUL.
    static bool isPlainRelativePath(const QString& path);

    enum class Status {
        found,    // `fd` is a path-only descriptor of the item itself (a final link is not followed)
        missing,  // nothing there, or a component is not a folder
        refused,  // not a plain relative path, or it passes through a symbolic link
        failed,   // the lookup itself failed (`error` holds errno), e.g. a folder we may not search
    };
    struct Lookup {
        Status status = Status::failed;
        int fd = -1; // owned by the caller when found
        int error = 0;
    };
    Lookup lookup(const QString& path) const;

    // A readable descriptor of a found item, reopened through its path-only
    // descriptor so it is the very file that was looked at; -1 with errno set
    // when it may not be opened for reading.
    static int openForReading(int pathFd);
    // The name under which FileHasher (which opens by name) reaches exactly
    // the file behind a descriptor of ours.
    static QString descriptorPath(int fd);

private:
    int rootFd_ = -1;
    int rootError_ = 0;
};

} // namespace qm
