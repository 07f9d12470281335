/*
 * Feeds made-up pictures and sound through the interleaver and movie writer into a real file, then
 * reads that file back with ffprobe and ffmpeg. A picture's index is carried by its shade of grey
 * and a sound byte's position by its value, so what comes back can be matched to what went in. The
 * constructor opens the movie, Run pushes the samples from two threads, and Finish completes and
 * closes the file. FramesByPicture and Sound read it from disk, so they belong after Finish.
 */
#include "jpeg_movie_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include "common/chunk_parameters.h"
#include "support/file_contents.h"
#include "support/finish_within.h"
#include "support/probe_output.h"
#include "support/process_runner.h"
#include "support/test_picture.h"

namespace tallowick::testing {

namespace {

constexpr int firstGrey = 20;
constexpr int greyStep = 40;
// Sound is pushed in blocks of this many bytes, the last one shorter: 2500 bytes go as 1000, 1000
// and 500.
constexpr uint32_t soundBlock = 1000;

// The grey in the middle of a JPEG stream, decoded by ffmpeg; -1 when it
// does not decode.
int DecodedGrey(const std::string& stream, const TemporaryFolder& folder) {
  // Each call writes over the same frame.jpg, so calls on one folder must not overlap.
  const std::string path = folder.File("frame.jpg");
  WriteFileBytes(path, std::vector<uint8_t>(stream.begin(), stream.end()));
  const ProcessResult decoded = RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-f", "mjpeg",
                                            "-i", path, "-pix_fmt", "gray", "-f", "rawvideo", "-"});
  const std::string& pixels = decoded.standardOutput;
  if (!decoded.exited || decoded.exitStatus != 0 || pixels.empty()) return -1;
  // Without the cast, a grey above 127 would turn negative where char is signed and pass for a
  // failed decode.
  return static_cast<uint8_t>(pixels[pixels.size() / 2]);
}

}  // namespace

// Indexes 0 to 5 give 20, 60, 100, 140, 180 and 220. Index 6 would be 260, which wraps to 4 and
// reads back as black, so a run can tell six pictures apart at most.
uint8_t PictureGrey(int index) { return static_cast<uint8_t>(firstGrey + greyStep * index); }

// Rounds to the nearest shade, since JPEG may shift a grey slightly: 80 to 119 all give picture 2,
// whose own grey is 100. Anything below 10 counts as black.
int PictureOfGrey(int grey) {
  if (grey < firstGrey / 2) return blackFrame;
  return (grey - firstGrey + greyStep / 2) / greyStep;
}

// 251 does not divide the block size, so a lost or swapped block shows: the second block starts at
// 1000 % 251 = 247, not at 0.
uint8_t SoundByte(uint32_t i) { return static_cast<uint8_t>(i % 251); }

JpegMovieRig::JpegMovieRig(int32_t fps, int32_t size)
    : settings{size, size, fps, 75, noThumbnailTime},
      interleaver_(settings, ring_, scaler_, writer,
                   [](const FrameImage&) { return ThumbnailOutcome::saved; }) {
  interleaver_.ReportEventsTo(report_);
  moviePath = folder_.File("MOVIE.MOV");
  if (!LoadJpegLibrary(library_, jpegLibraryFileName)) return;
  encoder_.emplace(library_);
  if (!file_.Create(moviePath)) return;
  const ChunkParameters parameters = ChunkParametersFor(fps);
  writer.BeginMovie(file_, parameters, *encoder_);
  // As a run on a few cores: two threads encode frames ahead of the writer.
  interleaver_.EncodeAhead(encoderMaker_, 2, 4);
  ring_.Make(parameters.audioChunkBytes);
  // A failed write while beginning the movie surfaces here, and the canvas is then not attempted.
  ready_ = !writer.WriteFailed() && scaler_.CreateCanvas(size, size, true, true);
}

JpegMovieRig::~JpegMovieRig() {
  // Their compressors go before the library.
  interleaver_.StopEncoding();
  // The encoder was built on the library, so it has to go before the library is unloaded.
  encoder_.reset();
  UnloadJpegLibrary(library_);
}

void JpegMovieRig::Run(const std::vector<int64_t>& startTimes, uint32_t soundBytes,
                       std::chrono::seconds limit) {
  // Pictures and sound are complete before either thread starts, so the threads only read them.
  std::vector<TestPicture> pictures;
  for (size_t i = 0; i < startTimes.size(); ++i) {
    pictures.push_back(
        MakeGreyPicture(settings.width, settings.width, PictureGrey(static_cast<int>(i))));
  }
  std::vector<uint8_t> sound(soundBytes);
  for (uint32_t i = 0; i < soundBytes; ++i) sound[i] = SoundByte(i);

  // The joins wait until both threads have pushed everything. If the two sides ever blocked each
  // other they would not return, hence the limit.
  FinishWithin(limit, "the pipeline run", [&] {
    std::thread soundThread([&] {
      for (uint32_t at = 0; at < soundBytes; at += soundBlock) {
        const uint32_t length = std::min(soundBlock, soundBytes - at);
        interleaver_.PushAudioData(NoTimeStamp, sound.data() + at, static_cast<int32_t>(length));
      }
      // A null block of length 0 closes the sound. It is sent even when soundBytes is 0 and the
      // loop pushes nothing.
      interleaver_.PushAudioData(NoTimeStamp, nullptr, 0);
    });
    std::thread pictureThread([&] {
      for (size_t i = 0; i < pictures.size(); ++i) {
        interleaver_.PushVideoSample(
            pictures[i].format, startTimes[i], 0,
            PicturePixels{
                SharedBits(pictures[i].bits), static_cast<int32_t>(pictures[i].bits.size()), {}});
      }
      interleaver_.PushVideoSample(VideoInfoHeader{}, 0, 0, PicturePixels{});
    });
    soundThread.join();
    pictureThread.join();
  });
}

void JpegMovieRig::Finish() {
  interleaver_.FinishMovie();
  EXPECT_TRUE(file_.Close());
}

// Gives the frames in file order as pairs of picture and repeat count: pictures 0, 0, 0, 1, 1
// become {0, 3}, {1, 2}. On failure the list is empty and problem says why; on success problem is
// left as it was.
std::vector<FrameRun> JpegMovieRig::FramesByPicture(std::string& problem) const {
  std::vector<FrameRun> runs;
  const ProcessResult probe =
      RunProcess({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                  "packet=pos,size", "-of", "compact=p=0", moviePath});
  if (!probe.exited || probe.exitStatus != 0) {
    problem = "ffprobe failed: " + probe.standardError;
    return runs;
  }
  const std::vector<uint8_t> bytes = ReadFileBytes(moviePath);
  // Equal streams are equal pictures: each stream is decoded once.
  std::map<std::string, int> pictureOfStream;
  for (std::map<std::string, std::string>& packet : CompactLines(probe.standardOutput)) {
    const size_t position = packet["pos"].empty() ? 0 : std::stoull(packet["pos"]);
    const size_t size = packet["size"].empty() ? 0 : std::stoull(packet["size"]);
    // A missing size was read as 0 and is refused here. The range has to be checked before the
    // string is built, as that copies straight from the buffer.
    if (size == 0 || position + size > bytes.size()) {
      problem = "a picture outside the file: pos " + packet["pos"] + ", size " + packet["size"];
      return {};
    }
    const std::string stream(reinterpret_cast<const char*>(bytes.data()) + position, size);
    auto known = pictureOfStream.find(stream);
    if (known == pictureOfStream.end()) {
      const int grey = DecodedGrey(stream, folder_);
      if (grey < 0) {
        problem = "a picture that does not decode";
        return {};
      }
      known = pictureOfStream.emplace(stream, PictureOfGrey(grey)).first;
    }
    // Only a neighbour extends a run, so a picture that returns after another one starts a new
    // entry.
    if (runs.empty() || runs.back().first != known->second) {
      runs.push_back({known->second, 1});
    } else {
      ++runs.back().second;
    }
  }
  return runs;
}

// The u8 output is raw unsigned bytes without a header, the same form as the values SoundByte
// gives.
std::vector<uint8_t> JpegMovieRig::Sound() const {
  const ProcessResult sound = RunProcess(
      {"ffmpeg", "-nostdin", "-v", "error", "-i", moviePath, "-map", "0:a", "-f", "u8", "-"});
  const std::string& bytes = sound.standardOutput;
  const uint8_t* first = reinterpret_cast<const uint8_t*>(bytes.data());
  return std::vector<uint8_t>(first, first + bytes.size());
}

}  // namespace tallowick::testing
