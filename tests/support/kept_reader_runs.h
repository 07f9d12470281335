// The runs of ffprobe and of the ffmpeg tool that read files, kept for a
// whole run of the tests as the made media are (support/made_media.h): the
// tests read every output back with these independent readers, and the same
// movie, written byte for byte alike by each build, is read again by the
// same command in every build. Where the environment names the media folder
// (TALLOWICK_TEST_MEDIA), a run is kept there under its program, its
// arguments and the bytes of every file it reads, and a later run that
// would read the same bytes in the same way gets what the first one printed
// and wrote, without starting the program.
//
// A run is kept only when everything that decides what it does is in its
// arguments: each argument that names a file whole stands for that file's
// bytes (and its extension); an ffmpeg input pattern such as "%08d.jpg", for
// every file of its folder that the pattern matches; the output is standard
// output or the one file of the last argument. Runs whose arguments name
// files inside a filter or a list (movie=, concat:, file=, ...), runs whose
// printed texts name one of their files, and runs that did not end by
// themselves are not kept.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/process_runner.h"

namespace tallowick::testing {

// What `run` gives for the program `arguments` started in
// `workingDirectory`: the kept result of an earlier run that read the same
// bytes in the same way (its output file, if any, put in place again), or
// `run`'s own, kept when it may be.
ProcessResult RunReaderOnce(const std::vector<std::string>& arguments,
                            const std::string& workingDirectory,
                            const std::function<ProcessResult()>& run);

}  // namespace tallowick::testing
