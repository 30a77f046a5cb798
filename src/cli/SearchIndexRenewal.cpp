#include "SearchIndexRenewal.h"

#include "AcceleratorIndexFile.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "SearchAccelerator.h"

#include <climits>

namespace qm::cli {

void renewSearchIndexFile(CatalogStore& store)
{
    if (store.isReadOnly() || !Defaults::shared().boolean(SearchAccelerator::settingKey, true))
        return;
    try {
        const QByteArray stamp =
            store.searchQ().sync([](SQLiteConnection& c) { return CatalogStore::searchStampOn(c); });
        if (stamp.isEmpty() || AcceleratorIndexFile::stampOf(AcceleratorIndexFile::pathBeside(store.url())) == stamp)
            return;
        // Its build writes the file.
        SearchAccelerator builder(store);
        builder.startBuilding();
        builder.waitForBuild(INT_MAX);
    } catch (const std::exception&) {
    }
}

} // namespace qm::cli
