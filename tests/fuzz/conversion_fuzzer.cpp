// One whole conversion of each input, through the converter's own run: the
// input is a file in memory, read by the intake's own demuxers as any input
// file is; the movie and the thumbnail go to a folder on a memory file
// system. A conversion that ends "Done." must leave a whole movie and a
// JPEG thumbnail; one that fails must leave nothing at all.
//
// The outputs are small (at most 32 x 24), so that even a movie that runs
// to the movie's capacity stays a few hundred megabytes of memory and a few
// seconds; the settings are picked by the input's length, so that an input
// always meets the same ones.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/chunk_parameters.h"
#include "driver/command_line/conversion_settings.h"
#include "driver/conversion_run.h"
#include "driver/outputs/run_outputs.h"
#include "jpeg/jpeg_library.h"
#include "jpeg/library_warnings.h"
#include "memory_file.h"
#include "whole_movie.h"

namespace {

using tallowick::fuzzing::MemoryFile;

// Movies longer than this are not read back.
constexpr uint64_t largestCheckedMovie = 64 << 20;

struct Harness {
  tallowick::JpegLibrary library;
  MemoryFile input{"conversion-input"};
  std::string outputFolder;
};

Harness* harness = nullptr;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "conversion_fuzzer: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// A fresh folder on the memory file system when there is one.
std::string MakeOutputFolder() {
  std::vector<std::string> bases;
  struct stat status {};
  if (stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode)) bases.push_back("/dev/shm");
  if (const char* temporary = std::getenv("TMPDIR")) bases.push_back(temporary);
  bases.push_back("/tmp");
  for (const std::string& base : bases) {
    std::string folder = base + "/tallowick-fuzz-XXXXXX";
    if (mkdtemp(folder.data()) != nullptr) return folder;
  }
  Finding("no folder for the outputs could be made");
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) Finding("the output folder cannot be read");
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  return names;
}

void EmptyFolder(const std::string& folder) {
  for (const std::string& name : FolderEntries(folder)) unlink((folder + "/" + name).c_str());
}

void RemoveOutputFolder() {
  if (harness == nullptr) return;
  EmptyFolder(harness->outputFolder);
  rmdir(harness->outputFolder.c_str());
}

std::vector<uint8_t> FileBytes(const std::string& path, uint64_t limit, bool* tooLong) {
  *tooLong = false;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) Finding(path + " cannot be read");
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  size_t count = 0;
  while ((count = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.insert(bytes.end(), block, block + count);
    if (bytes.size() > limit) {
      *tooLong = true;
      break;
    }
  }
  std::fclose(file);
  return bytes;
}

tallowick::ConversionSettings SettingsFor(size_t inputSize) {
  tallowick::ConversionSettings settings;
  switch (inputSize % 4) {
    case 0:  // smoothed, 15 pictures in each half-second chunk
      settings.width = 32;
      settings.height = 24;
      break;
    case 1:  // not smoothed, one-second chunks, a thumbnail half a second in
      settings.width = 32;
      settings.height = 24;
      settings.fps = 15;
      settings.smoothing = false;
      settings.thumbnailTime = 500;
      break;
    case 2:  // the picture's own shape on black
      settings.width = 24;
      settings.height = 16;
      settings.keepShape = true;
      break;
    default:  // centred pixel for pixel, one-second chunks
      settings.width = 16;
      settings.height = 16;
      settings.fps = 25;
      settings.adjustSize = false;
      break;
  }
  return settings;
}

void CheckConvertedOutputs(const tallowick::ConversionSettings& settings) {
  const std::vector<std::string> entries = FolderEntries(harness->outputFolder);
  if (entries.size() != 2) {
    Finding("a converted run left " + std::to_string(entries.size()) +
            " files instead of the movie and the thumbnail");
  }
  bool tooLong = false;
  const std::vector<uint8_t> movie = FileBytes(settings.moviePath, largestCheckedMovie, &tooLong);
  if (!tooLong) {
    const std::string problem = tallowick::fuzzing::WholeMovieProblem(
        movie, tallowick::ChunkParametersFor(settings.fps), true);
    if (!problem.empty()) Finding("the movie of a converted run is not whole: " + problem);
  }
  const std::vector<uint8_t> thumbnail = FileBytes(settings.thumbnailPath, 1 << 20, &tooLong);
  if (thumbnail.size() < 4 || thumbnail[0] != 0xFF || thumbnail[1] != 0xD8 ||
      thumbnail[thumbnail.size() - 2] != 0xFF || thumbnail.back() != 0xD9) {
    Finding("the thumbnail of a converted run is no JPEG stream");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new Harness;
  std::string failure;
  if (!tallowick::LoadJpegLibrary(harness->library, tallowick::jpegLibraryFileName, &failure)) {
    Finding("the JPEG library cannot be loaded: " + failure);
  }
  harness->outputFolder = MakeOutputFolder();
  std::atexit(RemoveOutputFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  harness->input.Replace(data, size);
  tallowick::ConversionSettings settings = SettingsFor(size);
  settings.inputPath = harness->input.path();
  settings.moviePath = harness->outputFolder + "/clip.MOV";
  settings.thumbnailPath = harness->outputFolder + "/clip.JPG";

  tallowick::ForgetPrintedWarnings();
  tallowick::RunOutputs outputs;
  int status = 0;
  {
    tallowick::ConversionRun run(harness->library, settings, outputs);
    status = run.Convert();
  }
  if (status == tallowick::exitConverted) {
    CheckConvertedOutputs(settings);
  } else if (status == tallowick::exitFailed) {
    const size_t left = FolderEntries(harness->outputFolder).size();
    if (left != 0) Finding("a failed run left " + std::to_string(left) + " files behind");
  } else {
    Finding("a run ended with status " + std::to_string(status));
  }
  EmptyFolder(harness->outputFolder);
  return 0;
}
