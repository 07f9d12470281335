// Streams coded as fields: HEVC in which every picture is one field, of
// half a frame's rows, as 1080i HEVC is broadcast. The stream says so in
// each picture's picture-timing SEI (its pic_struct: a top or a bottom
// field, where the sequence's field_seq_flag says the pictures are fields).
// FFmpeg's HEVC parser reads that from the packets, and its decoder marks
// each such picture interlaced, with top_field_first for a top field; it
// marks no other picture interlaced. Neither the file nor the probe says
// it otherwise: the stream's size is a field's, its frame rate the fields',
// and its field order as probed is whatever the parser made of the last
// picture it read during the probe.
#pragma once

#include <vector>

#include "intake/reading/ffmpeg_owners.h"

namespace tallowick {

// Whether the decoder of `codec` gives each field of a stream coded as
// fields as a picture of its own, marked interlaced (HEVC's).
bool DecodesFieldsApart(AVCodecID codec);

// For each stream of `context`, a demuxer whose streams were probed and of
// which nothing has been read since: the order of the fields of a picture
// stream coded as fields, as the first picture of it whose structure the
// parser reads gives it (AV_FIELD_TT for a top field, AV_FIELD_BB for a
// bottom one), looking at the first few pictures of each such stream;
// AV_FIELD_UNKNOWN for every other stream. Reads the file's first packets.
std::vector<AVFieldOrder> OrdersOfCodedFields(AVFormatContext& context);

}  // namespace tallowick
