/*
 * Converts one input to a movie within the calling process, by joining the converter's own parts
 * directly. The decode graph hands pictures and sound to the interleaver, which works with the
 * ring, the scaler and the writer to fill the output file. The graph must be open before its
 * declared lengths are read, and the movie begun before the graph runs.
 */
#include "wired_movie.h"

#include "common/chunk_parameters.h"
#include "common/files/output_file.h"
#include "driver/compressor_frame_encoder.h"
#include "driver/console/console_report.h"
#include "intake/decode_graph.h"
#include "jpeg/jpeg_library.h"
#include "movie/movie_writer.h"
#include "pipeline/audio_ring.h"
#include "scaler/frame_scaler.h"

namespace tallowick {

bool MakeWiredMovie(const std::string& input, const std::string& path,
                    const WiredMovieChoices& choices) {
  JpegLibrary library;
  if (!LoadJpegLibrary(library, jpegLibraryFileName)) return false;
  // Set only after a full run; the block below ends before the library is unloaded, so the encoder
  // that refers to it is gone by then.
  bool made = false;
  {
    DecodeGraph graph;
    MovieWriter writer;
    AudioRing ring;
    OwnCompressorEncoder encoder{library};
    FrameScaler scaler;
    const InterleaverSettings settings{choices.width, choices.height, choices.fps, 75,
                                       choices.thumbnailTime};
    ConsoleReport report;
    // The thumbnail callback writes nothing and just reports success.
    Interleaver interleaver(settings, ring, scaler, writer,
                            [](const FrameImage&) { return ThumbnailOutcome::saved; });
    interleaver.ReportEventsTo(report);
    OutputFile file;
    graph.AttachSinks(interleaver, interleaver, soundBlockBytes);
    graph.rgbPicturesOnly = choices.rgbPicturesOnly;
    // The output is created last, so an input that fails to open leaves no file.
    if (graph.Create().ok() && graph.Open(input, MEDIASUBTYPE_RGB24).ok() && file.Create(path)) {
      const ChunkParameters chunks = ChunkParametersFor(choices.fps);
      writer.BeginMovie(file, chunks, encoder);
      ring.Make(chunks.audioChunkBytes);
      if (scaler.CreateCanvas(choices.width, choices.height, true, choices.adjustSize)) {
        if (choices.boundTimeStamps) {
          interleaver.BoundTimeStamps(graph.declaredPictureLength, graph.declaredSoundLength);
        }
        if (choices.leaveOutUnshownPictures) {
          graph.LeaveOutUnshownPictures(interleaver.frameRule());
        }
        graph.RunToCompletion();
        interleaver.FinishMovie();
        made = !writer.WriteFailed();
      }
      graph.Teardown();
      scaler.DestroyCanvas();
      // Close comes first in the condition so that it runs even when made is already false.
      made = file.Close() && made;
    }
  }
  UnloadJpegLibrary(library);
  return made;
}

}  // namespace tallowick
