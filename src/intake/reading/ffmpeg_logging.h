// Keeps FFmpeg's libraries from printing on the console: the converter's
// standard output carries only its own messages.
#pragma once

namespace tallowick {

// Safe to call any number of times, from any thread.
void KeepFfmpegQuiet();

}  // namespace tallowick
