/*
 * Prints the program's version, then the decoder libraries' versions, then a line on the JPEG
 * library, which is loaded just long enough to be identified. A library that fails to load still
 * gets its line, with the reason in place of a version.
 */
#include "driver/console/version_text.h"

#include <cstdio>
#include <string>

#include "intake/decoder_versions.h"
#include "jpeg/jpeg_library.h"
#include "jpeg/library_identity.h"

namespace tallowick {
namespace {

std::string JpegLibraryText(const char* jpegLibraryName) {
  JpegLibrary library;
  std::string failure;
  if (!LoadJpegLibrary(library, jpegLibraryName, &failure)) {
    return std::string("JPEG library ") + jpegLibraryName + " not loaded: " + failure;
  }
  // Must come before the unloading; the text below uses only what was gathered here.
  const JpegLibraryIdentity identity = IdentifyJpegLibrary(library);
  UnloadJpegLibrary(library);
  std::string text = "JPEG library ";
  text += identity.version.empty() ? std::string(jpegLibraryName) : identity.version;
  if (!identity.realPath.empty()) {
    text += ", " + identity.realPath;
    // Both paths are given only where they differ.
    if (identity.loadedPath != identity.realPath)
      text += " (loaded as " + identity.loadedPath + ")";
  } else if (!identity.loadedPath.empty()) {
    text += ", " + identity.loadedPath;
  }
  return text;
}

}  // namespace

void PrintVersion(const char* jpegLibraryName) {
  std::printf("tallowick %s\n%s\n%s\n", TALLOWICK_VERSION, DecoderLibraryVersions().c_str(),
              JpegLibraryText(jpegLibraryName).c_str());
}

}  // namespace tallowick
