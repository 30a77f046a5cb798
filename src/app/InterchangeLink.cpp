// The import of a JSON export and the sample catalog, as the application
// core reaches them.
#include "AppNeighbours.h"
#include "AppState.h"

#include "ImportError.h"
#include "ImportService.h"
#include "SQLiteError.h"
#include "SampleData.h"

#include <stdexcept>

namespace qm {

namespace {

// Adapts the import service and the sample data to the port the core calls. The pair it gives
// holds the devices created first, then the items written.
class InterchangeService final : public ImportPort {
public:
    QFuture<std::pair<int64_t, int64_t>> importJSON(const QString& path, AppState& app) override
    {
        // Both known error types become std::runtime_error with their text in UTF-8, so the core
        // need not know them. An exception of another type passes both handlers unchanged and
        // stays in the future.
        return ImportService::importJSON(path, app.container(), app.store())
            .then([](const ImportService::Result& r) { return std::pair<int64_t, int64_t>(r.devicesCreated, r.itemsWritten); })
            .onFailed([](const ImportError& e) -> std::pair<int64_t, int64_t> {
                throw std::runtime_error(e.message().toStdString());
            })
            .onFailed([](const SQLiteError& e) -> std::pair<int64_t, int64_t> {
                throw std::runtime_error(e.description().toStdString());
            });
    }
    QFuture<void> generateSampleData(AppState& app) override
    {
        return SampleData::generate(app.container(), app.store());
    }
    void removeSampleData(AppState& app) override
    {
        // Each device goes through AppState's own removal, not straight out of the container.
        SampleData::removeAll(app.container(), [&app](Device* device) { app.removeDevice(device); });
    }
};

} // namespace

std::shared_ptr<ImportPort> makeInterchangeService()
{
    return std::make_shared<InterchangeService>();
}

} // namespace qm
