// The header template, checked byte by byte at template offsets written out
// here rather than taken from the program's own layout.
#include "movie/movie_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tallowick {
namespace {

// Pins the movie header template to literal offsets, sizes and values, so that a changed byte or a
// shifted piece fails even if the program's own layout constants moved with it. Two helpers read
// the template, one as big-endian numbers and one as text, and the tests go through tables of
// expected entries with them. Piece bounds, a count of non-zero bytes, single fields, atom codes
// and handler lengths are checked separately, so that a failure points at the kind of damage.
uint32_t TemplateValue(size_t offset, size_t bytes) {
  uint32_t value = 0;
  // The first byte ends up highest: 00 00 1F 40 at 1218 reads as 8000. More than four bytes would
  // push the first ones out of the value.
  for (size_t i = 0; i < bytes; ++i) value = (value << 8) | MovieTemplate[offset + i];
  return value;
}

std::string TemplateText(size_t offset, size_t length) {
  // The length is given explicitly because the text may hold zero bytes, which would otherwise end
  // the string early.
  return std::string(reinterpret_cast<const char*>(&MovieTemplate[offset]), length);
}

TEST(MovieTemplateTest, FourPiecesCoverTheTemplateBackToBack) {
  EXPECT_EQ(MovieTemplate.size(), 1502u);
  const TemplatePiece pieces[] = {fileHeadPiece, movieHeaderPiece, videoChunkOffsetHeadPiece,
                                  soundTrackPiece};
  const size_t lengths[] = {512, 566, 12, 412};
  size_t next = 0;
  for (size_t i = 0; i < 4; ++i) {
    // Each piece must begin where the one before ended, so neither a gap nor an overlap can pass;
    // the last must end at 1502.
    EXPECT_EQ(pieces[i].offset, next) << "piece " << i;
    EXPECT_EQ(pieces[i].length, lengths[i]) << "piece " << i;
    next = pieces[i].offset + pieces[i].length;
  }
  EXPECT_EQ(next, 1502u);
}

// A total over the whole template also notices a stray byte at an offset that no table below
// lists.
TEST(MovieTemplateTest, Holds318NonZeroBytes) {
  EXPECT_EQ(std::count_if(MovieTemplate.begin(), MovieTemplate.end(),
                          [](uint8_t byte) { return byte != 0; }),
            318);
}

struct TemplateField {
  size_t offset;
  size_t bytes;
  // Wide enough for the fields of two and four bytes; fixed-point fields are given as their raw
  // bits.
  uint32_t value;
  const char* what;
};

TEST(MovieTemplateTest, FieldsHoldTheirValues) {
  // The sizes given as zero, at 0, 1062, 1078 and 1490, depend on the movie and are set when it is
  // finished. Fixed-point entries carry the number in their upper half: 0x01400000 is a width of
  // 320, 0x1F400000 a rate of 8000.
  const TemplateField fields[] = {
      {0, 4, 0, "mdat size"},
      {520, 4, 108, "mvhd size"},
      {540, 4, 10, "mvhd time scale"},
      {548, 4, 0x00010000, "mvhd preferred rate"},
      {552, 2, 0x00FF, "mvhd preferred volume"},
      {564, 4, 0x00010000, "mvhd matrix a"},
      {596, 4, 0x40000000, "mvhd matrix w"},
      {624, 4, 3, "mvhd next track ID"},
      {644, 4, 0x0F, "video tkhd version and flags"},
      {656, 4, 1, "video tkhd track ID"},
      {680, 2, 0, "video tkhd volume"},
      {720, 4, 0x01400000, "video tkhd width"},
      {724, 4, 0x00F00000, "video tkhd height"},
      {756, 4, 10, "video mdhd time scale"},
      {818, 4, 0x01, "vmhd version and flags"},
      {822, 2, 64, "vmhd graphics mode"},
      {824, 2, 0x8000, "vmhd opcolor red"},
      {884, 4, 1, "video dref entries"},
      {896, 4, 0x01, "video alis flags"},
      {908, 4, 102, "video stsd size"},
      {924, 4, 86, "jpeg description size"},
      {938, 2, 1, "jpeg data reference index"},
      {940, 2, 1, "jpeg description version"},
      {942, 2, 1, "jpeg description revision level"},
      {952, 4, 512, "jpeg spatial quality"},
      {956, 2, 320, "jpeg width"},
      {958, 2, 240, "jpeg height"},
      {960, 4, 0x00480000, "jpeg horizontal resolution"},
      {972, 2, 1, "jpeg frame count"},
      {1006, 2, 24, "jpeg depth"},
      {1008, 2, 0xFFFF, "jpeg color table ID"},
      {1030, 4, 1, "video stts sample duration"},
      {1054, 4, 5, "video stsc samples per chunk"},
      {1062, 4, 0, "video stsz size"},
      {1078, 4, 0, "video stco size"},
      {1118, 4, 2, "sound tkhd track ID"},
      {1142, 2, 0x0100, "sound tkhd volume"},
      {1182, 4, 0, "sound tkhd width"},
      {1218, 4, 8000, "sound mdhd time scale"},
      {1272, 4, 16, "smhd size"},
      {1366, 4, 52, "sound stsd size"},
      {1382, 4, 36, "raw description size"},
      {1398, 2, 0, "raw description version"},
      {1406, 2, 1, "raw number of channels"},
      {1408, 2, 8, "raw sample size"},
      {1414, 4, 0x1F400000, "raw sample rate"},
      {1462, 4, 4000, "sound stsc samples per chunk"},
      {1470, 4, 20, "sound stsz size"},
      {1482, 4, 1, "sound stsz sample size"},
      {1490, 4, 0, "sound stco size"},
  };
  for (const TemplateField& field : fields) {
    EXPECT_EQ(TemplateValue(field.offset, field.bytes), field.value) << field.what;
  }
}

TEST(MovieTemplateTest, FourCharacterCodesAndTheCompressorName) {
  // An atom starts with its four-byte size, so its code stands four bytes behind its start: `moov`
  // at 516 belongs to the atom at 512.
  const std::pair<size_t, const char*> codes[] = {
      {4, "mdat"},    {516, "moov"},  {524, "mvhd"},  {632, "trak"},  {640, "tkhd"},
      {732, "mdia"},  {740, "mdhd"},  {780, "mhlr"},  {784, "vide"},  {788, "vexo"},
      {806, "minf"},  {814, "vmhd"},  {842, "dhlr"},  {846, "alis"},  {868, "dinf"},
      {876, "dref"},  {892, "alis"},  {904, "stbl"},  {912, "stsd"},  {928, "jpeg"},
      {944, "vexo"},  {1014, "stts"}, {1038, "stsc"}, {1066, "stsz"}, {1082, "stco"},
      {1094, "trak"}, {1246, "soun"}, {1276, "smhd"}, {1386, "raw "}, {1402, "vexo"},
      {1474, "stsz"}, {1494, "stco"}};
  for (auto [offset, code] : codes) EXPECT_EQ(TemplateText(offset, 4), code) << "at " << offset;

  // The name is a length byte followed by its text, padded to 32 bytes: 1 + 12 + 19. The field
  // after it therefore begins at 974 + 32 = 1006.
  EXPECT_EQ(MovieTemplate[974], 12);
  EXPECT_EQ(TemplateText(975, 12), "Photo - JPEG");
  EXPECT_EQ(TemplateText(987, 19), std::string(19, '\0'));
}

// Each handler is 32 bytes of fixed fields and an empty two-byte name.
TEST(MovieTemplateTest, HandlersAre34Bytes) {
  // The second value is the code of the atom that follows, which confirms the length: the handler
  // at 768 ends at 802, and the next code stands four bytes on, at 806, or 768 + 38.
  const std::pair<size_t, const char*> handlers[] = {
      {768, "minf"}, {830, "dinf"}, {1230, "minf"}, {1288, "dinf"}};
  for (auto [offset, nextType] : handlers) {
    EXPECT_EQ(TemplateValue(offset, 4), 34u) << "at " << offset;
    EXPECT_EQ(TemplateText(offset + 4, 4), "hdlr") << "at " << offset;
    EXPECT_EQ(TemplateValue(offset + 32, 2), 0u) << "at " << offset;
    EXPECT_EQ(TemplateText(offset + 38, 4), nextType) << "after " << offset;
  }
}

}  // namespace
}  // namespace tallowick
