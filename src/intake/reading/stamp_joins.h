// Joins the time stamps of a file whose format lets them restart (FFmpeg's
// AVFMT_TS_DISCONT: MPEG program and transport streams among others), as
// the ffmpeg tool does. A packet whose decoding stamp, or else whose
// presentation stamp, lies more than ten seconds (common/stamp_jump.h) from
// where its stream's stamps of that kind are due next, ahead or back,
// starts a discontinuity: from it on, every stamp of every stream is moved
// by one offset more, which puts that stamp where it was due. A stream's
// stamps of each kind are due next at the last one and its packet's
// duration (or, where the packet gives none, the step from the one before);
// the first ones at the last stamp read, of any stream. The other stamp of
// a packet, where the join leaves it a jump away from the one in line, is
// dropped.
//
// The offset is the file's, so that pictures and sound that restart
// together go on together as the file has them; a stream that jumps alone
// is put back in line again at each of its own packets. The reader of the
// pictures and the reader of the sound each pass every packet of every
// picture and sound stream of the file through joins of their own, in the
// file's order, whichever stream they deliver: both come to the same
// offsets at the same packets.
#pragma once

#include <cstdint>
#include <vector>

#include "intake/reading/ffmpeg_owners.h"

namespace tallowick {

class StampJoins {
 public:
  // Whether files of `format` may restart their stamps.
  static bool MayRestart(const AVInputFormat* format);

  // The next packet read of the streams followed, its stamps in
  // `timeBase`: moved by the offset, and, where it starts a discontinuity,
  // by the offset that closes it up, which holds for the packets after it.
  void Join(AVPacket& packet, AVRational timeBase);
  // A packet of a stream that is not followed: moved by the offset alone.
  void Shift(AVPacket& packet, AVRational timeBase) const;

 private:
  // Where a stream's stamps of one kind go, 100-ns units.
  struct Course {
    bool started = false;
    int64_t last = 0;  // the last one
    int64_t step = 0;  // its step from the one before
    int64_t due = 0;   // where the next one is due
  };
  struct StreamCourse {
    Course decoding;
    Course presentation;
  };

  // Whether `stamp` lies a jump away from where `course` is due.
  bool Jumped(const Course& course, int64_t stamp) const;
  int64_t Due(const Course& course) const;
  // `stamp`, of a packet lasting `duration` (0: not known), is the last one
  // of `course`.
  static void Follow(Course& course, int64_t stamp, int64_t duration);
  // Adds `change` (100-ns units) to the stamps of `packet`.
  static void Move(AVPacket& packet, AVRational timeBase, int64_t change);

  std::vector<StreamCourse> courses_;  // by stream index
  // Added to every stamp, 100-ns units.
  int64_t offset_ = 0;
  bool anyRead_ = false;
  int64_t lastRead_ = 0;  // the stamp of the last packet read, of any stream
};

}  // namespace tallowick
