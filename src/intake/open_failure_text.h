// Why an input file could not be opened, in a few words for the user.
#pragma once

#include <string>

#include "common/status.h"

namespace tallowick {

// The cause of a failure of `DecodeGraph::Open` (`inputNotOpened`,
// `inputNotMedia`, with FFmpeg's error code, `noPictureStream` or
// `graphNotReady`), such as "no such file", "is a folder, not a video file"
// or FFmpeg's own text for a file it cannot read.
std::string DescribeOpenFailure(const Status& status);

}  // namespace tallowick
