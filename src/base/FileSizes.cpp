/*
 * Adds up byte lengths through std::filesystem's error-code calls, so a failed call gives 0 or a
 * partial sum.
 */
#include "FileSizes.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace qm::FileSizes {

int64_t fileSize(const QString& path)
{
    std::error_code ec;
    const auto size = fs::file_size(fs::path(path.toStdString()), ec);
    return ec ? 0 : int64_t(size);
}

int64_t directorySize(const QString& folder)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(fs::path(folder.toStdString()),
                                        fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return 0;
    int64_t total = 0;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        // Kept apart from ec, so one unreadable entry does not end the walk.
        std::error_code entryError;
        // is_regular_file follows links, so a link to a file passes it and needs the second test.
        if (it->is_regular_file(entryError) && !it->is_symlink(entryError)) {
            const auto size = it->file_size(entryError);
            if (!entryError)
                total += int64_t(size);
        }
    }
    return total;
}

} // namespace qm::FileSizes
