// The converter's version text: its own name and version, and the versions
// of the libraries it decodes and encodes with.
#pragma once

namespace tallowick {

// Prints the version text on standard output. The JPEG library is looked
// for by `jpegLibraryName` as a conversion would load it, and unloaded
// again.
void PrintVersion(const char* jpegLibraryName);

}  // namespace tallowick
