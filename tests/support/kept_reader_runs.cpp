#include "support/kept_reader_runs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

namespace tallowick::testing {
namespace {

constexpr char keptFolderVariable[] = "TALLOWICK_TEST_MEDIA";

// Arguments that name files inside them, which a key of the arguments alone
// would not follow.
const char* const namesInside[] = {"movie=", "concat:", "file=", "filename=", "subtitles=",
                                   "ass=",   "_script", "lut3d", "haldclut"};

std::optional<std::string> FileText(const std::string& path) {
  std::ifstream stream(path, std::ios::binary | std::ios::ate);
  if (!stream) return std::nullopt;
  std::string text(static_cast<size_t>(stream.tellg()), '\0');
  stream.seekg(0);
  if (!stream.read(text.data(), static_cast<std::streamsize>(text.size()))) return std::nullopt;
  return text;
}

// A file's size and a digest of its bytes, read a block at a time (the
// movies of the capacity tests are hundreds of megabytes) and each block
// hashed by the standard library's own hash.
std::optional<std::string> Digest(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::vector<char> block(1 << 20);
  uint64_t digest = 14695981039346656037ull;
  uint64_t size = 0;
  for (;;) {
    const ssize_t count = read(descriptor, block.data(), block.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      close(descriptor);
      if (count < 0) return std::nullopt;
      break;
    }
    size += static_cast<uint64_t>(count);
    const uint64_t blockHash =
        std::hash<std::string_view>{}(std::string_view(block.data(), static_cast<size_t>(count)));
    digest = (digest ^ blockHash) * 1099511628211ull;
    digest ^= digest >> 29;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%llu:%016llx", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(digest));
  return std::string(text);
}

std::string ExtensionOf(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot);
}

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The digests of every file of the folder of an image sequence pattern
// ("frame%08d.jpg") whose name the pattern matches; nothing when the pattern
// is not of that one simple form.
std::optional<std::string> PatternDigest(const std::string& pattern) {
  const std::filesystem::path path(pattern);
  const std::string name = path.filename().string();
  const size_t percent = name.find('%');
  if (percent == std::string::npos || name.find_first_of("*?[", 0) != std::string::npos) {
    return std::nullopt;
  }
  size_t end = percent + 1;
  while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
  if (end >= name.size() || name[end] != 'd') return std::nullopt;
  const std::string prefix = name.substr(0, percent);
  const std::string suffix = name.substr(end + 1);
  if (suffix.find('%') != std::string::npos) return std::nullopt;
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
  std::error_code error;
  std::vector<std::string> matching;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string entryName = entry.path().filename().string();
    if (entryName.size() <= prefix.size() + suffix.size() ||
        entryName.compare(0, prefix.size(), prefix) != 0 ||
        entryName.compare(entryName.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::string number =
        entryName.substr(prefix.size(), entryName.size() - prefix.size() - suffix.size());
    if (number.find_first_not_of("0123456789") == std::string::npos) matching.push_back(entryName);
  }
  if (error) return std::nullopt;
  std::sort(matching.begin(), matching.end());
  std::string digests = "pattern " + name + ":";
  for (const std::string& file : matching) {
    const std::optional<std::string> digest = Digest(folder + "/" + file);
    if (!digest) return std::nullopt;
    digests += " " + file + "=" + *digest;
  }
  return digests;
}

// The words of a shell command line that is words alone (quoted or not):
// nothing when the shell would do more than split it (expansions,
// redirections, several commands, ...).
std::optional<std::vector<std::string>> PlainWords(const std::string& commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (size_t at = 0; at < commandLine.size(); ++at) {
    const char c = commandLine[at];
    if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '\'' || c == '"') {
      const size_t end = commandLine.find(c, at + 1);
      if (end == std::string::npos) return std::nullopt;
      const std::string quoted = commandLine.substr(at + 1, end - at - 1);
      if (c == '"' && quoted.find_first_of("$`\\!") != std::string::npos) return std::nullopt;
      word += quoted;
      inWord = true;
      at = end;
    } else if (std::strchr("|&;<>()$`\\*?[]#~{}!\n", c) != nullptr) {
      return std::nullopt;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// What decides a reader's run, when it may be kept.
struct ReaderRun {
  std::string key;                      // every argument, files by their bytes
  std::vector<std::string> namedFiles;  // the arguments that name files, as given
  std::string output;                   // the file written, empty for standard output
};

// `ran`: after the run, whose output file may be there now.
std::optional<ReaderRun> Describe(const std::vector<std::string>& arguments,
                                  const std::string& workingDirectory, bool ran) {
  if (arguments.empty() || (arguments[0] != "ffprobe" && arguments[0] != "ffmpeg")) {
    return std::nullopt;
  }
  const bool tool = arguments[0] == "ffmpeg";
  const auto resolved = [&workingDirectory](const std::string& path) {
    return path.empty() || path[0] == '/' || workingDirectory.empty()
               ? path
               : workingDirectory + "/" + path;
  };
  ReaderRun run;
  run.key = arguments[0] + "\n";
  bool overwrites = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    for (const char* inside : namesInside) {
      if (argument.find(inside) != std::string::npos) return std::nullopt;
    }
    if (argument == "-y") overwrites = true;
    const std::string path = resolved(argument);
    const bool input = tool && arguments[i - 1] == "-i";
    const bool fromFilters =
        input && i >= 3 && arguments[i - 3] == "-f" && arguments[i - 2] == "lavfi";
    if (tool && i + 1 == arguments.size() && !input) {
      // The output.
      if (argument == "-" || argument == "pipe:" || argument == "pipe:1") {
        run.key += "standard output\n";
        continue;
      }
      if (argument.empty() || argument[0] == '-' || argument.find('%') != std::string::npos) {
        return std::nullopt;
      }
      if (!ran && Exists(path) && (!overwrites || !IsRegularFile(path))) return std::nullopt;
      run.output = path;
      run.namedFiles.push_back(argument);
      run.key += "output " + ExtensionOf(argument) + "\n";
      continue;
    }
    if (!fromFilters && argument != "-" && IsRegularFile(path)) {
      const std::optional<std::string> digest = Digest(path);
      if (!digest) return std::nullopt;
      run.namedFiles.push_back(argument);
      run.key += "file " + ExtensionOf(argument) + " " + *digest + "\n";
      continue;
    }
    if (!fromFilters && Exists(path)) return std::nullopt;  // a folder, a device
    if (input && argument.find('%') != std::string::npos) {
      const std::optional<std::string> digest = PatternDigest(path);
      if (!digest) return std::nullopt;
      run.namedFiles.push_back(argument);
      run.key += *digest + "\n";
      continue;
    }
    run.key += "argument " + argument + "\n";
  }
  return run;
}

// A kept result: its ending, whether it wrote its output file, then the
// lengths and bytes of what it printed.
std::string Serialized(const ProcessResult& result, bool wroteOutput) {
  std::ostringstream text;
  text << result.exited << ' ' << result.exitStatus << ' ' << result.signal << ' ' << wroteOutput
       << ' ' << result.standardOutput.size() << ' ' << result.standardError.size() << '\n'
       << result.standardOutput << result.standardError;
  return text.str();
}

bool Deserialized(const std::string& text, ProcessResult& result, bool& wroteOutput) {
  std::istringstream header(text.substr(0, text.find('\n')));
  size_t outputSize = 0;
  size_t errorSize = 0;
  if (!(header >> result.exited >> result.exitStatus >> result.signal >> wroteOutput >>
        outputSize >> errorSize)) {
    return false;
  }
  const size_t start = text.find('\n') + 1;
  if (text.size() != start + outputSize + errorSize) return false;
  result.standardOutput = text.substr(start, outputSize);
  result.standardError = text.substr(start + outputSize, errorSize);
  return true;
}

// Writes `bytes` to `to` through a name of this process's own in the same
// folder: whoever looks at `to` sees the whole file or none.
bool PutWholeFile(const std::string& to, const std::string& bytes) {
  const std::filesystem::path target(to);
  const std::string making = (target.parent_path() / (".making-" + std::to_string(getpid()) + "-" +
                                                      target.filename().string()))
                                 .string();
  {
    std::ofstream stream(making, std::ios::binary);
    if (!(stream << bytes)) return false;
  }
  std::error_code error;
  std::filesystem::rename(making, target, error);
  return !error;
}

// Copies `from` to `to` as PutWhole writes.
bool CopyWhole(const std::string& from, const std::string& to) {
  const std::filesystem::path target(to);
  const std::string making = (target.parent_path() / (".making-" + std::to_string(getpid()) + "-" +
                                                      target.filename().string()))
                                 .string();
  std::error_code error;
  std::filesystem::copy_file(from, making, std::filesystem::copy_options::overwrite_existing,
                             error);
  if (!error) std::filesystem::rename(making, target, error);
  return !error;
}

bool CopyKept(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

bool NamesAFile(const ProcessResult& result, const ReaderRun& run) {
  for (const std::string& named : run.namedFiles) {
    if (result.standardOutput.find(named) != std::string::npos ||
        result.standardError.find(named) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

ProcessResult RunReaderOnce(const std::vector<std::string>& arguments,
                            const std::string& workingDirectory,
                            const std::function<ProcessResult()>& run) {
  const char* folder = std::getenv(keptFolderVariable);
  if (folder == nullptr || *folder == '\0') return run();
  // A shell's command line that runs one of the readers, as the tests' own
  // helpers give it, is that reader's run.
  std::optional<std::vector<std::string>> words;
  if (arguments.size() == 3 && arguments[0] == "/bin/sh" && arguments[1] == "-c") {
    words = PlainWords(arguments[2]);
  }
  const std::vector<std::string>& program = words ? *words : arguments;
  const std::optional<ReaderRun> reader = Describe(program, workingDirectory, false);
  if (!reader) return run();

  char name[32];
  std::snprintf(name, sizeof name, "run-%016zx", std::hash<std::string>{}(reader->key));
  const std::string kept = std::string(folder) + "/" + name;
  const std::string keptKey = kept + ".key";
  const std::string keptResult = kept + ".result";
  const std::string keptOutput = kept + ".output";
  if (FileText(keptKey) == reader->key) {
    const std::optional<std::string> text = FileText(keptResult);
    ProcessResult result;
    bool wroteOutput = false;
    if (text && Deserialized(*text, result, wroteOutput) &&
        (!wroteOutput || CopyKept(keptOutput, reader->output))) {
      return result;
    }
  }

  const ProcessResult result = run();
  if (!result.exited || result.timedOut || NamesAFile(result, *reader)) return result;
  // Files that changed while the program read them (as one that is still
  // being written) leave nothing to keep.
  const std::optional<ReaderRun> after = Describe(program, workingDirectory, true);
  if (!after || after->key != reader->key) return result;
  const bool wroteOutput = !reader->output.empty() && IsRegularFile(reader->output);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // The key last: a result is taken only when its key is there.
  if (wroteOutput && !CopyWhole(reader->output, keptOutput)) return result;
  if (PutWholeFile(keptResult, Serialized(result, wroteOutput))) PutWholeFile(keptKey, reader->key);
  return result;
}

}  // namespace tallowick::testing
