#include "VectorFiles.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace qm {

int64_t VectorFiles::totalBytes() const
{
    std::error_code ec;
    fs::directory_iterator it(fs::path(directory.toStdString()), ec);
    if (ec)
        return 0;
    int64_t total = 0;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        if (it->path().extension() != ".vec")
            continue;
        std::error_code sizeError;
        const auto size = it->file_size(sizeError);
        if (!sizeError)
            total += int64_t(size);
    }
    return total;
}

} // namespace qm
