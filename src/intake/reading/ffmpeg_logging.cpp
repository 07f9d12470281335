/*
 * Sets the log level that FFmpeg's libraries share across the process, once only.
 */
#include "intake/reading/ffmpeg_logging.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace tallowick {

void KeepFfmpegQuiet() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace tallowick
