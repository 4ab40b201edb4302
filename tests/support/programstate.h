#pragma once

#include "core/filelocations.h"
#include "core/settings.h"

namespace TestSupport {

// What start-up does before anything else reads a folder or a setting: the folder layout under the
// (hermetic) documents folder and the one settings store.
inline void prepareFoldersAndSettings()
{
    FileLocations locations;
    FileLocations::createStructure();
    Settings::initialize();
}

} // namespace TestSupport
