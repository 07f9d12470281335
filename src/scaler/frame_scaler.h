// Brings each decoded picture to the movie's output size on a 24-bit canvas
// (blue-green-red, bottom-up), or passes it through when it already has the
// canvas's geometry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/pictures/bitmap_types.h"
#include "common/pictures/frame_image.h"
#include "common/pictures/pixel_aspect.h"
#include "common/pictures/ycbcr_picture.h"
#include "scaler/banded_drawing.h"
#include "scaler/bgr_drawing/area_stretch.h"
#include "scaler/bgr_drawing/nearest_stretch.h"
#include "scaler/dib_views.h"
#include "scaler/planar_drawing/planar_area_stretch.h"
#include "scaler/planar_drawing/planar_point_sampling.h"
#include "scaler/row_workers.h"

namespace tallowick {

// A picture is either 24-bit rows (a bitmap header and its bits) or the
// planes of a YCbCr picture of 8, 10 or 12 bits, drawn straight from them
// (each canvas pixel's Y, Cb and Cr taken over the same area of the picture,
// then converted once with the picture's colours, through linear light for
// HDR and BT.2020 primaries; a turn is applied in the sampling).
//
// With size adjustment on, the whole picture is stretched over the picture
// area: with smoothing each canvas pixel is the area-weighted average of the
// picture area under it, without it the picture pixel under its centre. The
// picture area is the whole canvas, or with the picture's shape kept the
// largest rectangle of the picture's proportions (its pixel shape included)
// that fits, centred; the canvas around it stays black. With size
// adjustment off the picture is copied unscaled to the centre. Either way it
// comes out upright, whether its rows are stored bottom-up or (negative
// height) top-down. A picture of any other bit count, or without rows or
// columns, leaves the canvas as it is. A picture is drawn in bands of canvas
// rows, top first, by a few threads and by the thread that reads the canvas;
// the bytes are the same whatever their number and whoever draws which
// band. Nothing is allocated per picture: only when the picture's geometry
// changes.
class FrameScaler {
 public:
  // One picture on its way to the canvas. Its image's rows may still be
  // being drawn while the drawing lives (a canvas is drawn in bands by the
  // row workers and by whoever waits on `rowsReady`); the drawing is
  // finished when it goes, or at `Finish`. The picture must stay valid and
  // the canvas untouched until then. One drawing at a time.
  class Drawing {
   public:
    Drawing(Drawing&& other) noexcept;
    Drawing& operator=(Drawing&&) = delete;
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
    ~Drawing() { Finish(); }

    const FrameImage& image() const { return image_; }
    // How far the rows are; null when every row is finished.
    RowReadiness* rowsReady() const { return rowsReady_; }
    // Every row drawn, the workers back; the canvas is free again.
    void Finish();

   private:
    friend class FrameScaler;
    Drawing(FrameScaler* scaler, const FrameImage& image, RowReadiness* rowsReady)
        : scaler_(scaler), image_(image), rowsReady_(rowsReady) {}

    FrameScaler* scaler_;  // null once finished or moved from
    FrameImage image_;
    RowReadiness* rowsReady_;
  };

  // What a canvas is made with.
  struct Settings {
    int32_t width = 0;
    int32_t height = 0;
    bool smoothing = true;
    bool adjustSize = true;
    bool keepShape = false;
    PixelAspect pixelAspect;
  };

  // What drawing a picture does with the canvas.
  enum class CanvasUse {
    none,        // passed through: the image is the picture's own pixels
    overwrites,  // the image follows from the picture alone
    reads,       // what the canvas held shows in the image
  };

  // Makes the canvas, black; false when its memory cannot be had (the
  // caller says so). With `keepShape` a stretched picture keeps its
  // proportions, its pixels `pixelAspect` in shape.
  bool CreateCanvas(int32_t width, int32_t height, bool smoothing, bool adjustSize,
                    bool keepShape = false, PixelAspect pixelAspect = PixelAspect{});
  // The settings the canvas was made with.
  const Settings& settings() const { return settings_; }
  // Makes a canvas of `settings`, black, that the calling thread draws on
  // alone (no row workers), for a thread that draws pictures of its own
  // beside the canvas of the run; false when its memory cannot be had.
  bool CreateCanvasDrawnAlone(const Settings& settings);
  // What `Draw` of that picture would do with the canvas. Of every picture
  // whose drawing overwrites it, the image is the same on any canvas of the
  // same settings, whatever was drawn there before.
  CanvasUse UseOf(const BitmapInfoHeader& format, const uint8_t* bits) const;
  CanvasUse UseOf(const PlanarPicture& picture) const;
  // How many columns the drawing of YCbCr pictures like `picture` (its
  // geometry alone) averages each stored row into: the picture area's
  // columns, or its rows for a picture turned a quarter, when it is
  // smoothed over the canvas; 0 when each sample counts on its own
  // (nearest, centred) or there is no canvas. Reads only what the canvas
  // was made with, so any thread may ask once it is made.
  int32_t AreaColumnsOf(const PlanarPicture& picture) const;
  // The canvas becomes what `other`, of the same settings, holds (no
  // drawing under way on either), as if its drawings had been made here.
  void CopyCanvasFrom(const FrameScaler& other);
  // Every canvas byte 0.
  void ClearCanvas();
  // The image of one picture of 24-bit rows described by `format`: its own
  // pixels when it has the canvas's width, height and 24 bits and would
  // cover the whole canvas, the canvas after drawing otherwise.
  FrameImage PrepareImage(const BitmapInfoHeader& format, const uint8_t* bits);
  // The image of one YCbCr picture: the canvas after drawing.
  FrameImage PrepareImage(const PlanarPicture& picture);
  // The same images as drawings that may still be under way when these
  // return.
  Drawing Draw(const BitmapInfoHeader& format, const uint8_t* bits);
  Drawing Draw(const PlanarPicture& picture);
  // The canvas header block with the canvas pixels as they are (no drawing
  // under way).
  FrameImage CanvasImage() const;
  void DestroyCanvas();

 private:
  // What the bands of the drawing under way are drawn with.
  enum class BandKind { rgbSmoothing, planarSmoothing, planarNearest, planarCentred };

  struct Area {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Area& other) const {
      return left == other.left && top == other.top && width == other.width &&
             height == other.height;
    }
  };

  CanvasPixels Canvas() const;
  // Where a stretched picture of `shownWidth` x `shownHeight` pixels (as
  // shown) goes on the canvas.
  Area PictureArea(int32_t shownWidth, int32_t shownHeight) const;
  // The canvas black around `area` when a stretch draws there and the last
  // one drew elsewhere.
  void MakeRoomFor(const Area& area);
  // Starts drawing the bands of canvas rows of `area` with `kind`, by the
  // row workers (resized and prepared for) and by the reader.
  Drawing DrawBands(BandKind kind, const Area& area);
  // Draws canvas rows [begin, end) of the drawing under way (the part in
  // its area) with the scratch of `worker`.
  void DrawBand(int32_t begin, int32_t end, unsigned worker);
  // Finishes the drawing under way, if any.
  void EndDrawing();

  // The canvas, black, with its settings; false when its memory cannot be
  // had.
  bool MakeCanvas(const Settings& settings);
  // Whether a 24-bit picture of `format` is the canvas's own size and fills
  // it, so that it is shown as it is.
  bool PassesThrough(const BitmapInfoHeader& format) const;
  // Whether `format` and `bits` describe a 24-bit picture that can be drawn.
  static bool Drawable(const BitmapInfoHeader& format, const uint8_t* bits);
  // The row workers made ready for a drawing that reads `width` x `height`
  // pixels and draws `rows` canvas rows, as many as `rule` (thread_budget.h)
  // gives for them, or one on a canvas drawn alone; gives their number.
  unsigned ReadyWorkers(unsigned (*rule)(uint64_t, int32_t), int32_t width, int32_t height,
                        int32_t rows);

  // As made, its pixel shape 1:1 unless both numbers are positive.
  Settings settings_;
  bool drawnAlone_ = false;
  CanvasHeaderBlock description_{};
  std::unique_ptr<uint8_t[]> pixels_;
  size_t pixelBytes_ = 0;
  // Where the last stretch drew; outside it the canvas is black.
  Area drawnArea_;
  AreaStretch areaStretch_;
  NearestStretch nearestStretch_;
  PlanarAreaStretch planarAreaStretch_;
  PlanarPointSampling planarNearest_{PointPlacement::nearestStretch};
  PlanarPointSampling planarCentred_{PointPlacement::centredCopy};
  RowWorkers rowWorkers_;
  // The drawing under way: its picture, where and how its bands are drawn,
  // and what draws them.
  SourcePicture source_;
  PlanarPicture planar_;
  BandKind bandKind_ = BandKind::rgbSmoothing;
  Area bandArea_;
  BandedDrawing bands_;
  BandedDrawing::DrawBand drawBand_;
  std::function<void(unsigned worker)> drawBands_;
  bool drawing_ = false;
};

}  // namespace tallowick
