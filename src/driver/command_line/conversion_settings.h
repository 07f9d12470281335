// The settings of one conversion, from the command line.
#pragma once

#include <cstdint>
#include <string>

namespace tallowick {

// Never reached by the time of a frame: the blank thumbnail is written at the
// end of the run.
inline constexpr uint32_t BlankThumbnailTime = 0x80000000u;

struct ConversionSettings {
  int32_t width = 320;   // positive multiple of 8, at most 32760
  int32_t height = 240;  // positive multiple of 8, at most 32760
  int32_t fps = 30;      // positive
  int32_t quality = 75;  // 1 to 100
  // Milliseconds from the start of the movie (0 to 2147483647) or
  // `BlankThumbnailTime`; compared unsigned.
  uint32_t thumbnailTime = 0;
  bool adjustSize = true;
  bool smoothing = true;
  // "/k": the whole picture fitted inside the output with its own shape,
  // centred on black, instead of stretched over all of it.
  bool keepShape = false;
  std::string inputPath;
  // Where the outputs go ("/o:"): a folder, or the movie's own path; empty
  // for beside the input.
  std::string outputPath;
  // When "/o:" names a camera's card: the DCF folder the outputs go into
  // ("card/DCIM/100CANON"), under names the run chooses there, and no file
  // of the card is ever replaced. Empty otherwise.
  std::string cardFolder;
  // Chosen by the command line, or by the run for a card.
  std::string moviePath;
  std::string thumbnailPath;
  // An earlier input of the same command line whose outputs have the same
  // names: this one is not converted. Empty otherwise.
  std::string sameOutputsAs;
};

}  // namespace tallowick
