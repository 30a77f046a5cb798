#include "AcceleratorIndexServed.h"

#include "AcceleratorIndexFile.h"

namespace qm::AcceleratorIndexServed {

std::unique_ptr<AcceleratorIndex> fromFileWritten(std::unique_ptr<AcceleratorIndex> built, const QString& path,
                                                  const QByteArray& stamp)
{
    try {
        std::optional<AcceleratorIndexFile::Loaded> loaded = AcceleratorIndexFile::load(path, true);
        if (loaded && loaded->stamp == stamp && loaded->index->documents() == built->documents())
            return std::move(loaded->index);
    } catch (const std::exception&) {
        // Out of memory for the small tables: the built one serves.
    }
    return built;
}

} // namespace qm::AcceleratorIndexServed
