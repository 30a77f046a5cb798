#pragma once
// The six record types of the registry store, for code that works with
// several of them.
#include "ConnectionWatch.h"
#include "Device.h"
#include "SavedSearch.h"
#include "ScanRecord.h"
#include "VolumeRecord.h"
#include "WantedEntry.h"
