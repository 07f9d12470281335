/*
 * Builds ffmpeg command lines as lists of arguments, runs them to make media files, and overwrites
 * length fields in finished files byte by byte. The source functions only return arguments; Joined
 * strings such lists together and MakeMedia runs the result, directly or through a store that
 * makes files from generated sources once. The two functions that patch a file search for a fixed
 * byte pattern, change the eight bytes at a known distance behind it, and read the file back to
 * tell whether the change arrived.
 */
#include "media_files.h"

#include <algorithm>
#include <cstring>

#include "support/file_contents.h"
#include "support/made_media.h"
#include "support/process_runner.h"

namespace tallowick::testing {

bool MakeMedia(const std::vector<std::string>& arguments, const std::string& path) {
  // The target is a parameter so that one command serves both ways below. A zero exit status alone
  // is not enough: the file must also be there.
  const auto make = [&arguments](const std::string& target) {
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(target);
    const ProcessResult made = RunProcess(command, "", 300);
    return made.exited && made.exitStatus == 0 && FileExists(target);
  };
  if (!MadeFromFiltersAlone(arguments)) return make(path);
  // The line breaks keep "ab", "c" apart from "a", "bc". The path stays out of the recipe, so the
  // same arguments give the same recipe wherever the file goes.
  std::string recipe;
  for (const std::string& argument : arguments) recipe += argument + "\n";
  return MakeMediaOnce(recipe, path, make);
}

std::vector<std::string> PictureSource(const std::string& size, const std::string& rate,
                                       double seconds) {
  // std::to_string writes six decimals: size 64x48, rate 25 and 2 seconds give
  // "testsrc2=s=64x48:r=25:d=2.000000".
  return {"-f", "lavfi", "-i",
          "testsrc2=s=" + size + ":r=" + rate + ":d=" + std::to_string(seconds)};
}

std::vector<std::string> SoundSource(double seconds) {
  return {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds)};
}

std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::vector<std::string>>& rest) {
  for (const auto& part : rest) first.insert(first.end(), part.begin(), part.end());
  return first;
}

bool MakeSmallClip(const std::string& path, double seconds, const std::string& size,
                   const std::string& rate) {
  return MakeMedia(
      Joined(PictureSource(size, rate, seconds),
             {SoundSource(seconds),
              {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}}),
      path);
}

bool DeclareMatroskaLength(const std::string& path, double milliseconds) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  // Its element: the identifier 0x4489, then the size 8.
  const uint8_t field[] = {0x44, 0x89, 0x88};
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(field), std::end(field));
  // Three bytes of pattern and eight of value must fit before the end of the file, or the writes
  // below would run past it.
  if (at == bytes.end() || bytes.end() - at < 11) return false;
  uint64_t bits = 0;
  std::memcpy(&bits, &milliseconds, sizeof bits);
  // Most significant byte first, whatever the order in memory: 1000 ms is 0x408F400000000000, so
  // the bytes from at[3] on are 40 8F 40 and five zeros.
  for (int i = 0; i < 8; ++i) at[3 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  WriteFileBytes(path, bytes);
  return ReadFileBytes(path) == bytes;
}

bool LeaveOutAsfPreroll(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  // The file properties object: its identifier, then its size (8), the
  // file's identifier (16), its size, date and packet count (8 each), the
  // play duration (8) and the send duration (8).
  const uint8_t properties[] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(properties), std::end(properties));
  // The fields before the play duration take 16 + 8 + 16 + 3 * 8 = 64 bytes, so it lies at 64 to
  // 71 and the send duration at 72 to 79; the object must reach 80.
  if (at == bytes.end() || bytes.end() - at < 80) return false;
  std::copy(at + 72, at + 80, at + 64);
  WriteFileBytes(path, bytes);
  return ReadFileBytes(path) == bytes;
}

std::vector<uint8_t> SmallClipBytes(const std::string& path, double seconds) {
  if (!MakeSmallClip(path, seconds)) return {};
  return ReadFileBytes(path);
}

}  // namespace tallowick::testing
