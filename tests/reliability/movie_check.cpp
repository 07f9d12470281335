/*
 * Judges a finished movie in two passes and reports the first thing that is wrong as text. The
 * layout pass walks the atoms, reads the size and offset tables of both tracks and follows the
 * chunks through the media data, filling in the counts and collecting the distinct pictures on its
 * way. Only when it finds no problem and there are frames does the second pass compare those
 * counts with what ffprobe reads and, if asked, have ffmpeg decode the collected pictures. These
 * are views into the file's bytes, which therefore have to outlive both passes.
 */
#include "movie_check.h"

#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "common/big_endian.h"
#include "support/file_contents.h"
#include "support/probe_output.h"
#include "support/process_runner.h"
#include "support/quicktime_walker.h"
#include "support/temporary_folder.h"

namespace tallowick::testing {

namespace {

// Each chunk's sound starts at a multiple of this, and the first chunk no earlier than one such
// unit into the file.
constexpr uint32_t chunkAlignment = 512;

// The entry count and entries of a sample size or chunk offset table.
struct Table {
  uint32_t sampleSize = 0;  // stsz only: the size of every sample, 0 when each has its own
  std::vector<uint32_t> entries;
  // As the atom states it; `entries` stays empty when `sampleSize` is set, whatever the count.
  uint32_t count = 0;
};

// Reads the table `type` under the track's `stbl`. Sample sizes of a
// constant-size `stsz` are not listed.
bool ReadTable(const std::vector<uint8_t>& bytes, const QuickTimeAtom& track,
               const std::string& type, Table& table, std::string& problem) {
  const QuickTimeAtom* atom = track.Find("mdia/minf/stbl/" + type);
  const bool sizes = type == "stsz";
  // Size, type, version with flags, and entry count take 4 bytes each, 16 in all; `stsz` has the
  // common sample size before its count, which makes 20. The count is thus always the last 4 bytes
  // of the head.
  const uint64_t head = sizes ? 20 : 16;
  if (atom == nullptr || atom->size < head) {
    problem = "a track without a whole " + type;
    return false;
  }
  const uint8_t* at = bytes.data() + atom->offset;
  table.sampleSize = sizes ? LoadBigEndian32(at + 12) : 0;
  table.count = LoadBigEndian32(at + head - 4);
  const uint64_t listed = sizes && table.sampleSize != 0 ? 0 : table.count;
  // The size has to match exactly, which also keeps the reads below inside the atom: an offset
  // table of 3 entries takes 16 + 4 * 3 = 28 bytes. The sum is made in 64 bits, so a huge count
  // cannot wrap round to a small size.
  if (atom->size != head + 4 * listed) {
    problem = type + " of " + std::to_string(atom->size) + " bytes for " +
              std::to_string(table.count) + " entries";
    return false;
  }
  for (uint64_t i = 0; i < listed; ++i) table.entries.push_back(LoadBigEndian32(at + head + 4 * i));
  return true;
}

// The pictures of a movie that differ from one another, each once, in the
// order in which they first come: a long run of one repeated picture is
// decoded as one picture.
using DistinctPictures = std::vector<std::string_view>;

// "key=value|key=value" lines of ffprobe's compact output, for every stream,
// with the packets that FFmpeg's reader reads from each.
std::vector<std::map<std::string, std::string>> ProbeLines(const std::string& path,
                                                           std::string& problem) {
  std::vector<std::map<std::string, std::string>> lines;
  const ProcessResult probe =
      RunProcess({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                  "stream=codec_type,codec_name,nb_frames,nb_read_packets,sample_rate,channels",
                  "-of", "compact=p=0", path});
  // Anything on standard error counts as a failure, even when ffprobe exits with 0.
  if (!probe.exited || probe.exitStatus != 0 || !probe.standardError.empty()) {
    problem = "ffprobe cannot read the movie: " + probe.standardError;
    return lines;
  }
  return CompactLines(probe.standardOutput);
}

// Returns the first problem found, or an empty text. `distinct` receives views into `bytes`, so
// the caller must keep that vector alive and unchanged while it uses them.
std::string CheckLayout(const std::vector<uint8_t>& bytes, const ChunkParameters& parameters,
                        MovieFacts& facts, DistinctPictures& distinct) {
  const QuickTimeWalk walk = WalkQuickTime(bytes);
  if (!walk.error.empty()) return "the atoms do not add up: " + walk.error;
  if (walk.atoms.size() != 2 || walk.atoms[0].type != "mdat" || walk.atoms[1].type != "moov")
    return "the file is not exactly mdat then moov";
  // `mdat` comes first in the file, so its size is also the offset at which it ends.
  const uint64_t mediaEnd = walk.atoms[0].size;
  const QuickTimeAtom& moov = walk.atoms[1];
  const QuickTimeAtom* video = moov.Child("trak", 0);
  const QuickTimeAtom* sound = moov.Child("trak", 1);
  if (video == nullptr || sound == nullptr) return "the movie lacks a track";

  std::string problem;
  Table pictureSizes, pictureChunks, soundSizes, soundChunks;
  if (!ReadTable(bytes, *video, "stsz", pictureSizes, problem) ||
      !ReadTable(bytes, *video, "stco", pictureChunks, problem) ||
      !ReadTable(bytes, *sound, "stsz", soundSizes, problem) ||
      !ReadTable(bytes, *sound, "stco", soundChunks, problem))
    return problem;
  // Set before the checks that follow, so a movie refused by one of them still reports its counts.
  facts.frames = pictureSizes.count;
  facts.chunks = pictureChunks.count;
  facts.soundSamples = soundSizes.count;
  // Pictures need a size each, which is what fills the entries read below. Sound samples are one
  // byte each, so their count is also a number of bytes.
  if (pictureSizes.sampleSize != 0 || soundSizes.sampleSize != 1)
    return "sample sizes of the wrong kind";
  if (soundChunks.count != facts.chunks) return "the tracks count different chunks";
  // With 5 pictures to a chunk, 3 chunks need exactly 15 frames. This and the equal chunk counts
  // keep each table index in the loop below within its entries.
  if (facts.frames != facts.chunks * parameters.framesPerChunk) return "a chunk is not whole";
  if (facts.soundSamples != facts.chunks * parameters.audioChunkBytes)
    return "the sound does not fill its chunks";

  uint64_t chunkStart = chunkAlignment;  // behind the file head
  size_t frame = 0;
  std::set<std::string_view> seen;
  for (uint32_t k = 0; k < facts.chunks; ++k) {
    const std::string chunk = "chunk " + std::to_string(k);
    const uint32_t soundAt = soundChunks.entries[k];
    // A gap before the sound is allowed, an overlap is not: after a chunk that ends at 1300, the
    // next sound may start at 1536, but neither at 1300 nor at 1024.
    if (soundAt % chunkAlignment != 0 || soundAt < chunkStart)
      return chunk + " sound at " + std::to_string(soundAt);
    uint64_t at = pictureChunks.entries[k];
    if (at != uint64_t{soundAt} + parameters.audioChunkBytes)
      return chunk + " pictures not right behind its sound";
    for (uint32_t j = 0; j < parameters.framesPerChunk; ++j, ++frame) {
      const uint32_t size = pictureSizes.entries[frame];
      // Zero is a multiple of 16 too, so the lower bound is what refuses an empty picture. The end
      // is checked here, before the first two bytes of the picture are read.
      if (size < 4 || size % 16 != 0 || at + size > mediaEnd)
        return chunk + " picture of " + std::to_string(size) + " bytes at " + std::to_string(at);
      if (bytes[at] != 0xFF || bytes[at + 1] != 0xD8)
        return "frame " + std::to_string(frame) + " is no JPEG stream";
      const std::string_view picture(reinterpret_cast<const char*>(bytes.data() + at), size);
      // The set compares contents, not positions, so a picture that comes again later in the movie
      // is left out as well.
      if (seen.insert(picture).second) distinct.push_back(picture);
      at += size;
    }
    chunkStart = at;
  }
  // The loop has checked the pictures against this end already; without any chunk, the test still
  // asks that the media data reach past the first 512 bytes.
  if (chunkStart > mediaEnd) return "the chunks go beyond the media data";
  return "";
}

// Decodes every picture of `distinct` with ffmpeg, each as the one packet
// that the movie holds: empty when each gives one picture without a
// complaint.
std::string DecodeEachPicture(const DistinctPictures& distinct) {
  TemporaryFolder folder;
  for (size_t i = 0; i < distinct.size(); ++i) {
    char name[32];
    // Eight digits with leading zeros, counted from 0, match the pattern and the start number
    // given to ffmpeg below.
    std::snprintf(name, sizeof name, "%08zu.jpg", i);
    WriteFileBytes(folder.File(name), std::vector<uint8_t>(distinct[i].begin(), distinct[i].end()));
  }
  // `passthrough` keeps ffmpeg from dropping or repeating pictures to hold a frame rate, and
  // `framecrc` prints one line for each decoded picture, so the lines can be counted against the
  // files.
  const ProcessResult decoding = RunProcess(
      {"ffmpeg", "-nostdin", "-v", "error", "-f", "image2", "-c:v", "mjpeg", "-start_number", "0",
       "-i", folder.File("%08d.jpg"), "-fps_mode", "passthrough", "-f", "framecrc", "-"},
      "", 600);
  if (!decoding.exited || decoding.exitStatus != 0 || !decoding.standardError.empty())
    return "ffmpeg cannot decode every picture: " + decoding.standardError;
  size_t decoded = 0;
  for (size_t at = 0; at < decoding.standardOutput.size();) {
    const size_t end = decoding.standardOutput.find('\n', at);
    // Lines that start with '#' are the header of the framecrc output, not pictures.
    if (decoding.standardOutput[at] != '#') ++decoded;
    at = end == std::string::npos ? decoding.standardOutput.size() : end + 1;
  }
  if (decoded != distinct.size())
    return "ffmpeg decodes " + std::to_string(decoded) + " of " + std::to_string(distinct.size()) +
           " distinct pictures";
  return "";
}

std::string CheckWithFfmpeg(const std::string& path, const MovieFacts& facts,
                            const DistinctPictures& distinct, bool decodePictures) {
  std::string problem;
  const auto lines = ProbeLines(path, problem);
  if (!problem.empty()) return problem;
  bool pictures = false, sound = false;
  for (const auto& fields : lines) {
    // A missing key gives an empty text, which equals none of the expected values, so the stream
    // is refused instead of the lookup failing.
    auto field = [&fields](const char* key) {
      auto found = fields.find(key);
      return found == fields.end() ? std::string() : found->second;
    };
    if (field("codec_type") == "video") {
      pictures = field("codec_name") == "mjpeg" &&
                 field("nb_frames") == std::to_string(facts.frames) &&
                 field("nb_read_packets") == std::to_string(facts.frames);
    } else if (field("codec_type") == "audio") {
      // One channel of one-byte samples makes each sample a frame of its own, so `nb_frames` has
      // to equal the sample count of the table.
      sound = field("codec_name") == "pcm_u8" && field("sample_rate") == "8000" &&
              field("channels") == "1" && field("nb_frames") == std::to_string(facts.soundSamples);
    }
  }
  if (!pictures || !sound) return "ffprobe reads other streams than the tables give";
  return decodePictures ? DecodeEachPicture(distinct) : "";
}

}  // namespace

MovieFacts CheckMovie(const std::string& path, const ChunkParameters& parameters,
                      bool decodePictures) {
  MovieFacts facts;
  if (!FileExists(path)) {
    facts.problem = "no movie";
    return facts;
  }
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  DistinctPictures distinct;
  facts.problem = CheckLayout(bytes, parameters, facts, distinct);
  // ffprobe is not asked about a movie whose layout is already wrong, so the first problem is the
  // one reported. From here on `distinct` holds at least one picture.
  if (facts.problem.empty() && facts.frames > 0)
    facts.problem = CheckWithFfmpeg(path, facts, distinct, decodePictures);
  return facts;
}

bool IsJpegStream(const std::vector<uint8_t>& bytes) {
  // The size is tested first, so that the indexes from both ends are valid; the two markers alone,
  // 4 bytes, are not enough.
  return bytes.size() > 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 &&
         bytes[bytes.size() - 2] == 0xFF && bytes[bytes.size() - 1] == 0xD9;
}

}  // namespace tallowick::testing
