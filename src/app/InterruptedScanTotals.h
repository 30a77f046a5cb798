#pragma once
// A scan that was killed, or whose end could not be recorded (a full disk),
// leaves the rows it wrote in the catalog while the device's totals in the
// registry are still those of before it: a first scan would show "0 items"
// for ever. Once both stores are open for writing, the totals of each device
// whose scan was found left running are counted again from its rows.
namespace qm {

class CatalogStore;
class RegistryStore;

// Counts the present rows of every device that opening `registry` found an
// interrupted scan of, and saves the totals; a count that fails leaves the
// device as it was.
void recountInterruptedDevices(RegistryStore& registry, CatalogStore& store);

} // namespace qm
