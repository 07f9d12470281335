// fuzz_seeds FOLDER: writes the seed inputs of the fuzz targets into
// FOLDER/conversion, FOLDER/command_line and FOLDER/movie_writer. The clips
// are made with the ffmpeg tool by the tests' own clip makers: the intake's
// playable kinds of file as they stand, short clips of further containers
// and picture formats (planes, RGB, palettes, more than 8 bits, HDR,
// interlaced, B-frames packed as AVI holds them, sound alone, pictures
// alone), and clips with strange time stamps. The command lines and the
// movie scripts are written here. Ends with status 1 when a seed could not
// be made.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "intake/test_media.h"
#include "movie_script.h"
#include "reliability/media_files.h"
#include "support/file_contents.h"
#include "support/temporary_folder.h"

namespace {

namespace testing = tallowick::testing;
using tallowick::fuzzing::MovieScriptWriter;
using tallowick::fuzzing::MovieStep;

// Makes `path` and every folder above it that is missing.
bool MakeFolder(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string above = path.substr(0, slash);
    if (mkdir(above.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// A short clip: its name and the ffmpeg arguments after the sources.
struct ShortClip {
  std::string name;
  bool pictures;
  bool sound;
  std::vector<std::string> coding;
  // The pictures' size and rate; x265 needs more than the smallest.
  std::string size = "48x32";
  std::string rate = "25";
};

// HEVC of 10 bits graded for HDR with `transfer`, with the mastering display
// and the content light that HDR files carry.
std::vector<std::string> HdrCoding(const std::string& transfer) {
  return {"-pix_fmt",
          "yuv420p10le",
          "-c:v",
          "libx265",
          "-x265-params",
          "log-level=error:hdr10-opt=1:max-cll=1000,400:master-display="
          "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50)",
          "-colorspace",
          "bt2020nc",
          "-color_primaries",
          "bt2020",
          "-color_trc",
          transfer};
}

// Two fields a frame, top first, from pictures at twice the frame rate.
std::vector<std::string> Interlaced(std::vector<std::string> coding) {
  return testing::Joined({"-vf", "interlace=scan=tff:lowpass=0"}, {coding});
}

const std::vector<ShortClip>& ShortClips() {
  static const std::vector<ShortClip> clips = {
      {"h264_aac.mp4",
       true,
       true,
       {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
      {"mjpeg_u8.avi", true, true, {"-c:v", "mjpeg", "-c:a", "pcm_u8", "-ac", "1", "-ar", "8000"}},
      {"flv1_mp3.flv", true, true, {"-c:v", "flv", "-c:a", "libmp3lame"}},
      {"mpeg1_mp2.mpg", true, true, {"-c:v", "mpeg1video", "-c:a", "mp2"}},
      {"vp9_opus.webm",
       true,
       true,
       {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-c:a", "libopus"}},
      {"ffv1_flac.mkv", true, true, {"-c:v", "ffv1", "-pix_fmt", "yuv420p10le", "-c:a", "flac"}},
      {"h264_444.mov",
       true,
       false,
       {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p"}},
      {"png_rgb.mov", true, false, {"-c:v", "png", "-pix_fmt", "rgb24"}},
      {"gray.avi", true, false, {"-c:v", "rawvideo", "-pix_fmt", "gray"}},
      {"palette.gif", true, false, {}},
      {"nv12.nut", true, false, {"-c:v", "rawvideo", "-pix_fmt", "nv12"}},
      {"tone.wav", false, true, {}},
      {"tone.ogg", false, true, {"-c:a", "libvorbis"}},
      {"hevc_pq.mp4", true, true, testing::Joined(HdrCoding("smpte2084"), {{"-c:a", "aac"}}),
       "64x48"},
      {"hevc_hlg.mkv", true, false, HdrCoding("arib-std-b67"), "64x48"},
      {"mpeg2_interlaced.mpg", true, true,
       Interlaced({"-c:v", "mpeg2video", "-q:v", "2", "-flags", "+ilme+ildct", "-top", "1", "-c:a",
                   "mp2"}),
       "48x32", "50"},
      {"h264_interlaced.mkv", true, false,
       Interlaced({"-c:v", "libx264", "-preset", "ultrafast", "-flags", "+ildct+ilme",
                   "-x264-params", "tff=1"}),
       "48x32", "50"},
      // Xvid packs each B-frame into the packet of the frame after it in AVI.
      {"mpeg4_packed_b.avi", true, true, {"-c:v", "libxvid", "-bf", "2", "-c:a", "libmp3lame"}},
  };
  return clips;
}

bool WriteSeed(const std::string& folder, const std::string& name,
               const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) {
    std::fprintf(stderr, "fuzz_seeds: %s could not be made\n", name.c_str());
    return false;
  }
  testing::WriteFileBytes(folder + "/" + name, bytes);
  return true;
}

bool MakeConversionSeeds(const std::string& folder) {
  testing::TemporaryFolder work;
  bool made = true;
  for (const testing::InputCase& sample : testing::PlayableInputs()) {
    const std::string path = testing::MakeMediaFile(work, sample);
    made = WriteSeed(folder, sample.name,
                     path.empty() ? std::vector<uint8_t>{} : testing::ReadFileBytes(path)) &&
           made;
  }
  for (const ShortClip& clip : ShortClips()) {
    std::vector<std::string> arguments;
    if (clip.pictures) arguments = testing::PictureSource(clip.size, clip.rate, 0.6);
    if (clip.sound) arguments = testing::Joined(arguments, {testing::SoundSource(0.6)});
    arguments = testing::Joined(arguments, {clip.coding});
    const std::string path = work.File(clip.name);
    made = WriteSeed(folder, "short_" + clip.name,
                     testing::MakeMedia(arguments, path) ? testing::ReadFileBytes(path)
                                                         : std::vector<uint8_t>{}) &&
           made;
  }
  // Time stamps rewritten after coding, as the time stamp tests make them:
  // pictures repeated, going back, before the start, and one an hour ahead
  // in a file that declares its length (an undeclared one would run the
  // movie to its capacity, and every input made from it would take
  // seconds).
  const std::string coded = work.File("coded.mkv");
  made = testing::MakeMedia(
             testing::Joined(testing::PictureSource("32x24", "25", 0.8),
                             {testing::SoundSource(0.8), {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}}),
             coded) &&
         made;
  const std::vector<std::vector<std::string>> stamps = {
      {"repeated", "if(between(N,5,9),200,PTS)", "TS"},
      {"backwards", "if(between(N,5,9),PTS-150,PTS)", "TS"},
      {"negative", "if(eq(N,5),0,PTS+2000)", "TS+2000"},
      {"far_ahead", "if(eq(N,10),PTS+3600000,PTS)", "TS"},
  };
  for (const std::vector<std::string>& stamp : stamps) {
    const std::string path = work.File(stamp[0] + ".mkv");
    const bool rewritten = testing::MakeMedia({"-i", coded, "-c", "copy", "-bsf:v",
                                               "setts=pts='" + stamp[1] + "':dts='N'", "-bsf:a",
                                               "setts=ts='" + stamp[2] + "'"},
                                              path) &&
                           (stamp[0] != "far_ahead" || testing::DeclareMatroskaLength(path, 800));
    made = WriteSeed(folder, "stamps_" + stamp[0] + ".mkv",
                     rewritten ? testing::ReadFileBytes(path) : std::vector<uint8_t>{}) &&
           made;
  }
  const std::string clip = work.File("small_clip.mp4");
  return WriteSeed(folder, "small_clip.mp4", testing::SmallClipBytes(clip, 1)) && made;
}

std::vector<uint8_t> JoinedArguments(const std::vector<std::string>& arguments) {
  std::vector<uint8_t> bytes;
  for (const std::string& argument : arguments) {
    bytes.insert(bytes.end(), argument.begin(), argument.end());
    bytes.push_back(0);
  }
  return bytes;
}

bool MakeCommandLineSeeds(const std::string& folder) {
  const std::vector<std::vector<std::string>> lines = {
      {"clip.mp4"},
      {"holiday.mp4", "/w:640", "/h:480", "/f:15"},
      {"holiday.mp4", "/q:90", "/t:12500"},
      {"holiday.mp4", "/t:-1", "/a", "/s", "/k"},
      {"/home/me/IMG_0001.MOV", "/o:/media/me/CARD/DCIM/100CAMERA/"},
      {"a.mp4", "b.mkv", "/o:out/"},
      {"a.mp4", "b.mkv", "/o:out.MOV"},
      {"a.mp4", "a.mkv"},
      {"clip", "/o:movie"},
      {"clip.mp4", "/W:0x140", "/H:0360", "/q:0", "/w:321"},
      {"clip.mp4", "/f:100000"},
      {"clip.mp4", "/w:65496", "/h:65496"},
      {"clip.mp4", "/w:abc", "/o:"},
      {"-w", "640", "clip.mp4"},
      {"./-name.mp4", "-"},
      {"clip.mp4", "--help"},
      {"-V"},
      {"", "/k:1", "/w=320"},
  };
  bool made = true;
  for (size_t i = 0; i < lines.size(); ++i) {
    made = WriteSeed(folder, "line_" + std::to_string(i), JoinedArguments(lines[i])) && made;
  }
  return made;
}

bool MakeMovieWriterSeeds(const std::string& folder) {
  std::vector<std::vector<uint8_t>> scripts;
  {  // three chunks in the pipeline's order
    MovieScriptWriter script(30, 320, 240);
    for (int chunk = 0; chunk < 3; ++chunk) {
      script.Step(MovieStep::StartChunkWithRoom);
      for (int frame = 0; frame < 15; ++frame) {
        script.Step(MovieStep::AppendFrame).Operand(900 + frame, 2);
      }
      script.Step(MovieStep::EndChunk);
    }
    scripts.push_back(script.bytes());
  }
  {  // one picture repeated over a one-second chunk, then a chunk left open
    MovieScriptWriter script(15, 160, 120);
    script.Step(MovieStep::StartChunkWithRoom).Step(MovieStep::AppendFrame).Operand(2000, 2);
    for (int frame = 1; frame < 15; ++frame) script.Step(MovieStep::RepeatLastFrame);
    script.Step(MovieStep::EndChunk).Step(MovieStep::StartChunkWithRoom);
    script.Step(MovieStep::AppendFrame).Operand(100, 2);
    scripts.push_back(script.bytes());
  }
  {  // the tables filled to the last chunk
    MovieScriptWriter script(240, 8, 8);
    script.Step(MovieStep::WholeChunks).Operand(0xFFFF, 2).Operand(0, 1);
    scripts.push_back(script.bytes());
  }
  {  // frames near 4 GiB
    MovieScriptWriter script(2, 32, 32);
    script.Step(MovieStep::StartChunkWithRoom);
    for (int frame = 0; frame < 3; ++frame) {
      script.Step(MovieStep::AppendFrameWithHole).Operand(0x7FFFFFFF, 4);
    }
    script.Step(MovieStep::EndChunk);
    scripts.push_back(script.bytes());
  }
  {  // calls out of order: frames before a chunk, short sound, two ends, a failure
    MovieScriptWriter script(25, 64, 48);
    script.Step(MovieStep::AppendFrame).Operand(10, 2).Step(MovieStep::EndChunk);
    script.Step(MovieStep::EndChunk).Step(MovieStep::StartChunkWithSound).Operand(100, 4);
    script.Step(MovieStep::RepeatLastFrame).Step(MovieStep::AppendFailingFrame).Operand(7, 1);
    scripts.push_back(script.bytes());
  }
  {  // a chunk of more frames than a movie holds
    MovieScriptWriter script(600000, 8, 8);
    script.Step(MovieStep::StartChunkWithRoom).Step(MovieStep::AppendFrame).Operand(1, 2);
    scripts.push_back(script.bytes());
  }
  bool made = true;
  for (size_t i = 0; i < scripts.size(); ++i) {
    made = WriteSeed(folder, "script_" + std::to_string(i), scripts[i]) && made;
  }
  return made;
}

}  // namespace

int main(int argumentCount, char** arguments) {
  if (argumentCount != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = arguments[1];
  const std::string conversion = folder + "/conversion";
  const std::string commandLine = folder + "/command_line";
  const std::string movieWriter = folder + "/movie_writer";
  for (const std::string& path : {folder, conversion, commandLine, movieWriter}) {
    if (!MakeFolder(path)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  bool made = MakeConversionSeeds(conversion);
  made = MakeCommandLineSeeds(commandLine) && made;
  made = MakeMovieWriterSeeds(movieWriter) && made;
  return made ? 0 : 1;
}
