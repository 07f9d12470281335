// How many threads each stage of a conversion gets, all sized from one count:
// the processors the process may run on.
//
// One conversion keeps every core busy with a few kinds of work on a
// picture: decoding (FFmpeg's own frame and slice threads), for interlaced
// pictures drawing their fields (bands of rows), drawing it onto the
// canvas (row workers beside the picture thread) and JPEG encoding (the
// picture thread, or encoding threads beside it that draw and encode a
// frame each) and, only for pictures that do not come in YCbCr planes,
// colour conversion of the decoded picture (FFmpeg's scaler, with slice
// threads for tall pictures). Decoding takes by far the largest share, and
// its frame threads wait on one another: it gets all but one core in four;
// the others get at most one thread for every few cores, since more only
// take turns on the cores with the decoder. Each decoder thread holds
// pictures of its own, which bounds them by the memory they take as well.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tallowick {

// The processors of the process's affinity mask, which a pinning such as
// `taskset` narrows; at least 1.
unsigned UsableCores();

// Decoder threads: all but one core in four (one on one core, two on two,
// twelve on fifteen), at most 16; under a limit of the address space
// (`ulimit -v`), no more than a quarter of what it leaves holds stacks for
// (the decoder's threads get the system's default stack), and at least one.
int DecoderThreads();

// Converted pictures of `bytes` bytes (or decoded pictures in a decoder's
// own planes) in flight between the converting (or decoding) and the
// delivering thread: as many as fit in about 32 MiB, but at least two and
// at most four; on two cores or fewer, where the stages take turns anyway,
// one or two.
size_t ConvertedPictureBuffers(size_t bytes);

// Pictures that each stand alone decoded on several decoders at once, each
// on a thread of its own: how many decoders, and how many decoded pictures
// may be on their way (each with its packet) before the oldest is handed
// on.
struct IndependentDecoding {
  int decoders = 1;
  size_t picturesAhead = 1;
};

// For pictures of `bytes` bytes, with at most `mostDecoders` decoders: each
// decoder also keeps the last picture it made, so the pictures ahead and
// those kept fit in about 32 MiB, three for each decoder (one kept, two on
// their way); one decoder where that leaves room for fewer than two.
IndependentDecoding IndependentDecodingOf(size_t bytes, int mostDecoders);

// Threads that share the work on a picture of `rows` rows by bands of its
// rows (the slice threads of the colour conversion, the band threads
// drawing the fields of interlaced pictures): one for every 256 rows, at
// most one for every four cores (and one more).
int RowBandThreads(int rows);

// Workers (the calling thread included) smoothing a picture of `pixels`
// pixels onto a canvas of `canvasRows` rows: one for every 2^15 picture
// pixels, at most one for every four cores (and one more), at most one per
// canvas row, at least one.
unsigned StretchWorkers(uint64_t pixels, int32_t canvasRows);

// Workers (the calling thread included) drawing `canvasPixels` canvas
// pixels of `canvasRows` rows that each take single samples of a picture
// (no smoothing, or no size adjustment): one for every 2^18 canvas pixels,
// within the same bounds.
unsigned PointSamplingWorkers(uint64_t canvasPixels, int32_t canvasRows);

// Threads that draw (each on a canvas of its own) and JPEG-encode frames
// beside the picture thread, for frames whose images take `imageBytes`: one
// for every four cores, the share of the stages beside decoding; none on
// fewer than four, where the picture thread draws and encodes each frame
// itself. Under a limit of the address space (`ulimit -v`), no more than
// the canvases and the frames ahead of a quarter of what it leaves hold.
unsigned FrameEncodingThreads(size_t imageBytes);

// Frames that may be made ahead of the movie writer while `threads`
// threads encode them, each frame's image `imageBytes` bytes: two for each
// thread, as many as fit in about 16 MiB, and at least one more than the
// threads.
size_t FramesEncodedAhead(unsigned threads, size_t imageBytes);

// Under a limit of the address space (`ulimit -v`), allows as many of the C
// library's memory arenas as an eighth of what the limit leaves beside what
// is mapped already holds, and at least one, the main one, which every
// thread then shares: each further arena (glibc makes one for each thread
// that allocates, up to eight for every core) takes 64 MiB of the address
// space, which the threads' stacks and pictures need. Without a limit, or
// without glibc's arenas, nothing changes. Call it before any thread starts.
void FitMemoryArenasToAddressSpace();

// Whether decoded pictures of `pictureBytes` are drawn where their frames
// are encoded, each held until then, with up to `framesAhead` frames on
// their way: while all of those pictures fit in about 32 MiB. Larger ones
// are drawn as they come, and the canvas copied.
bool PicturesDrawnAhead(size_t pictureBytes, size_t framesAhead);

}  // namespace tallowick
