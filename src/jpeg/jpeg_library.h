// Run-time binding to the version-62 JPEG library: loaded by file name, its
// entry points looked up by name into a table, every call made through it.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace tallowick {

// File name of the library, looked for through the system's standard search.
inline constexpr const char* jpegLibraryFileName = TALLOWICK_JPEG_LIBRARY_NAME;

struct JpegLibrary {
  void* module = nullptr;  // dlopen handle; null when not loaded
  // ... entry-point table (defined by the implementation)
};

// Loads the library and fills the table. False when the library cannot be
// loaded, or when it lacks one of the entry points that the converter calls.
bool LoadJpegLibrary(JpegLibrary& library, const char* fileName);
// Unloads the library when it is loaded; nothing otherwise.
void UnloadJpegLibrary(JpegLibrary& library);

}  // namespace tallowick
