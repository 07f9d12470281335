#include "driver/converter_main.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/threads/resource_shortage.h"
#include "common/threads/thread_budget.h"
#include "driver/batch_record.h"
#include "driver/closed_output.h"
#include "driver/command_line/command_line.h"
#include "driver/command_line/conversion_settings.h"
#include "driver/console/console_texts.h"
#include "driver/console/failure_reasons.h"
#include "driver/console/status_line.h"
#include "driver/console/version_text.h"
#include "driver/conversion_run.h"
#include "driver/interruption_watch.h"
#include "driver/outputs/camera_card.h"
#include "driver/outputs/output_paths.h"
#include "driver/outputs/run_outputs.h"
#include "jpeg/jpeg_library.h"
#include "jpeg/library_warnings.h"

namespace tallowick {

namespace {

// The outputs of the process's run. Never destroyed: the interruption thread
// and the exit hook may reach it up to the very end of the process.
RunOutputs& ProcessOutputs() {
  static RunOutputs* outputs = new RunOutputs;
  return *outputs;
}

// What the process's inputs have come to. Never destroyed, as the outputs.
BatchRecord& ProcessBatch() {
  static BatchRecord* batch = new BatchRecord;
  return *batch;
}

// The status line of the terminal, or null when standard error is none.
// Set once on the main thread before any other thread runs.
StatusLine* processStatusLine = nullptr;

// At process exit, however it comes (the end of the process's runs, which
// leaves none, or an exit from anywhere else): no temporary of the run
// outlives the process, and no status line stays on the terminal.
void AtProcessExit() {
  if (processStatusLine != nullptr) processStatusLine->Close();
  ProcessOutputs().RemoveTemporaries();
}

// Ends the process for `signal`, with nothing of the run under way left:
// the status line goes, the line that says what the inputs came to is the
// last one printed, and the status is 128 + the signal. On the interruption
// thread, or on the main thread for a signal kept while a run's turn ended.
[[noreturn]] void EndByInterruption(int signal) {
  if (processStatusLine != nullptr) processStatusLine->Close();
  if (signal == SIGPIPE) {
    // Standard output has no reader any more; standard error may.
    flockfile(stderr);
    std::fputs(
        ("tallowick: standard output was closed\n" + ProcessBatch().InterruptionLine() + "\n")
            .c_str(),
        stderr);
    _exit(128 + signal);
  }
  // The last line: standard output stays locked until the process is gone,
  // so that no other thread's line can follow it.
  flockfile(stdout);
  std::fputs((ProcessBatch().InterruptionLine() + "\n").c_str(), stdout);
  std::fflush(stdout);
  _exit(128 + signal);
}

// On the interruption thread, at any moment of the process. The run's
// temporaries go and the process ends at once, decoding threads and all;
// only while a run's turn ends (its complete outputs put in place, its end
// told and recorded) does the main thread finish that first.
void Interrupt(int signal) {
  if (ProcessOutputs().TakeInterruption(signal) == InterruptionOutcome::Kept) return;
  EndByInterruption(signal);
}

// Main thread, once an input's turn is over: ends the process when a signal
// came while it ended.
void EndTurn(RunOutputs& outputs) {
  if (const int signal = outputs.EndTurn(); signal != 0) EndByInterruption(signal);
}

// The library, unloaded when the process's runs are over.
struct JpegLibraryBinding {
  JpegLibrary library;
  ~JpegLibraryBinding() { UnloadJpegLibrary(library); }
};

// A failure of an input before its run: the failure `message` (for want of
// outputs, the one of an output that could not be created), then `reason`
// on standard error. Ends the input's turn with `outputs`.
int FailBeforeRun(RunOutputs& outputs, const std::string& reason,
                  const char* message = texts::createFailed) {
  std::fputs(message, stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "tallowick: %s\n", reason.c_str());
  return outputs.End(exitFailed);
}

// Converts one input whose outputs go onto a camera's card, under the next
// names there; says which name the movie got.
int ConvertOntoCard(const JpegLibrary& library, ConversionSettings settings, RunOutputs& outputs) {
  CardOutputs names;
  std::string problem;
  // A folder made and a number claimed go with the run when it is
  // interrupted, even while they are being made.
  outputs.KeepSignals();
  const bool chosen = NextCardOutputs(settings.cardFolder, &names, &problem);
  if (const int signal = outputs.HoldCardNumber(std::move(names.claim), names.madeFolder);
      signal != 0) {
    EndByInterruption(signal);
  }
  if (!chosen) {
    outputs.ReleaseCardNumber(false);
    return FailBeforeRun(outputs, problem);
  }
  settings.moviePath = names.moviePath;
  settings.thumbnailPath = names.thumbnailPath;
  int status = exitFailed;
  {
    ConversionRun run(library, settings, outputs, processStatusLine);
    status = run.Convert();
  }
  // A folder made for outputs that were not put in place goes, unless it
  // holds anything: the card stays as it was.
  outputs.ReleaseCardNumber(status == exitConverted);
  if (status == exitConverted) {
    std::fprintf(stderr, "%s -> %s\n", settings.inputPath.c_str(), names.shownName.c_str());
  }
  return status;
}

// Before the first input: the folder that /o: names with a "/" at its end,
// made when it does not exist yet and its own folder does.
void MakeOutputFolder(const std::vector<ConversionSettings>& conversions, RunOutputs& outputs) {
  if (conversions.empty() || !conversions.front().cardFolder.empty()) return;
  const std::string folder = OutputFolderToMake(conversions.front().outputPath);
  if (folder.empty()) return;
  // Made and held as one step: an interruption meanwhile takes it away.
  outputs.KeepSignals();
  const bool made = mkdir(folder.c_str(), 0777) == 0;
  if (const int signal = outputs.HoldOutputFolder(made ? folder : std::string()); signal != 0) {
    EndByInterruption(signal);
  }
}

// Converts every input in turn with one binding of the JPEG library; gives
// the exit status.
int ConvertEach(const std::vector<ConversionSettings>& conversions, const char* jpegLibraryName) {
  RunOutputs& outputs = ProcessOutputs();
  BatchRecord& batch = ProcessBatch();
  std::vector<std::string> inputs;
  for (const ConversionSettings& settings : conversions) inputs.push_back(settings.inputPath);
  batch.Begin(std::move(inputs));
  JpegLibraryBinding jpeg;
  std::string failure;
  if (!LoadJpegLibrary(jpeg.library, jpegLibraryName, &failure)) {
    outputs.Discard();
    return FailBeforeRun(outputs, failure, texts::jpegLibraryNotFound);
  }
  MakeOutputFolder(conversions, outputs);
  const size_t count = conversions.size();
  for (size_t index = 0; index < count; ++index) {
    const ConversionSettings& settings = conversions[index];
    if (index > 0) {
      outputs.Restart();
      // Each input's messages show the library's warnings that concern it.
      ForgetPrintedWarnings();
    }
    if (count > 1) std::printf("[%zu/%zu] %s\n", index + 1, count, settings.inputPath.c_str());
    int status = exitFailed;
    if (!settings.sameOutputsAs.empty()) {
      status = FailBeforeRun(outputs, settings.inputPath + ": would be converted to " +
                                          settings.moviePath + ", as " + settings.sameOutputsAs +
                                          " is: convert it on its own, with /o: naming another "
                                          "movie or folder");
    } else if (!settings.cardFolder.empty()) {
      status = ConvertOntoCard(jpeg.library, settings, outputs);
    } else {
      ConversionRun run(jpeg.library, settings, outputs, processStatusLine);
      status = run.Convert();
    }
    batch.Finish(index, status == exitConverted);
    EndTurn(outputs);
  }
  outputs.ReleaseOutputFolder();
  if (count > 1) std::fprintf(stderr, "tallowick: %s\n", batch.Summary().c_str());
  return batch.AllConverted() ? exitConverted : exitFailed;
}

// The process after its set-up; may throw what the standard library throws
// when memory or a thread cannot be had.
int ParseAndConvert(int argumentCount, const char* const* arguments, const char* jpegLibraryName) {
  const CommandLine commandLine = ParseCommandLine(argumentCount, arguments);
  switch (commandLine.result) {
    case CommandLineResult::Convert:
      break;
    case CommandLineResult::UsageWithoutArguments:
    case CommandLineResult::Help:
      PrintUsage();
      return exitConverted;
    case CommandLineResult::Version:
      PrintVersion(jpegLibraryName);
      return exitConverted;
    case CommandLineResult::UsageForBadArguments:
      // The reason last, so that it stays in sight below the usage text.
      PrintUsage();
      std::fflush(stdout);
      std::fprintf(stderr, "tallowick: %s\n", commandLine.problem.c_str());
      return exitBadArguments;
  }
  if (!commandLine.leftOutLine.empty())
    std::fprintf(stderr, "tallowick: %s\n", commandLine.leftOutLine.c_str());
  if (commandLine.conversions.empty()) {
    std::fprintf(stderr, "tallowick: nothing is left to convert\n");
    return exitFailed;
  }
  return ConvertEach(commandLine.conversions, jpegLibraryName);
}

}  // namespace

int RunConverter(int argumentCount, const char* const* arguments, const char* jpegLibraryName) {
  // Every message is a line of its own; keep them in order and on time even
  // when standard output is a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // A write beyond the file-size limit (`ulimit -f`) fails with EFBIG, as
  // one onto a full disk does, instead of ending the process.
  signal(SIGXFSZ, SIG_IGN);
  processStatusLine = StatusLine::TakeTerminal();
  RaiseSigpipeWhenOutputCloses();
  std::atexit(AtProcessExit);
  FitMemoryArenasToAddressSpace();
  StartInterruptionWatch(Interrupt);
  ClearResourceShortage();
  int status = exitFailed;
  RunOutputs& outputs = ProcessOutputs();
  if (!RunNotingShortage(
          [&] { status = ParseAndConvert(argumentCount, arguments, jpegLibraryName); })) {
    // Nothing the standard library throws leaves the program.
    outputs.Discard();
    std::fprintf(stderr, "tallowick: %s\n", ShortageCause(NotedResourceShortage()).c_str());
    status = outputs.End(exitFailed);
  }
  EndTurn(outputs);
  return status;
}

}  // namespace tallowick
