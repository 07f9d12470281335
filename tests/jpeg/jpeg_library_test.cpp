/*
 * Checks how the JPEG library is loaded at run time and how its functions are bound to numbered
 * slots. A successful load is followed through binding, use by a compressor and unloading, in that
 * order, as the compressor calls through the slots. Refused loads must leave the module and the
 * slots null.
 */
#include "jpeg/jpeg_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "jpeg/frame_compressor.h"

namespace tallowick {
namespace {

TEST(JpegLibraryTest, BindsEveryEntryPointOfTheSystemLibraryByItsName) {
  JpegLibrary library;
  ASSERT_TRUE(LoadJpegLibrary(library, jpegLibraryFileName));
  ASSERT_NE(library.module, nullptr);
  for (size_t index = 0; index < jpegEntryPointCount; ++index) {
    EXPECT_NE(library.entryPoints[index], nullptr) << index;
  }
  // Each slot holds the function of its own name.
  const std::pair<JpegEntryPoint, const char*> named[] = {
      {JpegEntryPoint::jpeg_std_error, "jpeg_std_error"},
      {JpegEntryPoint::jpeg_CreateCompress, "jpeg_CreateCompress"},
      {JpegEntryPoint::jpeg_destroy_compress, "jpeg_destroy_compress"},
      {JpegEntryPoint::jpeg_set_defaults, "jpeg_set_defaults"},
      {JpegEntryPoint::jpeg_set_quality, "jpeg_set_quality"},
      {JpegEntryPoint::jpeg_start_compress, "jpeg_start_compress"},
      {JpegEntryPoint::jpeg_write_scanlines, "jpeg_write_scanlines"},
      {JpegEntryPoint::jpeg_finish_compress, "jpeg_finish_compress"},
      {JpegEntryPoint::jpeg_read_header, "jpeg_read_header"},
      {JpegEntryPoint::jpeg_resync_to_restart, "jpeg_resync_to_restart"},
      {JpegEntryPoint::jzero_far, "jzero_far"},
  };
  for (const auto& [entryPoint, name] : named) {
    // A slot that is merely not null could still hold its neighbour's function. Looking the name
    // up again in the same module gives the address to compare with, so two exchanged names show
    // up here.
    EXPECT_EQ(library.Slot(entryPoint), dlsym(library.module, name)) << name;
    EXPECT_STREQ(JpegEntryPointName(entryPoint), name);
  }

  // The bound functions work: a compressor is made and destroyed.
  {
    // The inner block destroys the compressor before the library is unloaded below, since
    // destroying it calls into the module.
    FrameCompressor frameCompressor(library);
    EXPECT_EQ(frameCompressor.record()->err, &frameCompressor.errorManager());
    EXPECT_NE(frameCompressor.errorManager().error_exit, nullptr);
    // The memory manager is set by the library's own create call, so a value here shows that the
    // call went through.
    EXPECT_NE(frameCompressor.record()->mem, nullptr);
  }

  UnloadJpegLibrary(library);
  EXPECT_EQ(library.module, nullptr);
  EXPECT_EQ(library.Slot(JpegEntryPoint::jpeg_std_error), nullptr);
  UnloadJpegLibrary(library);  // nothing left to unload
}

TEST(JpegLibraryTest, RefusesWhatIsNotAUsableJpegLibrary) {
  const char* const fileNames[] = {
      "libtallowick-no-such-library.so.62",  // not found
      "",                                    // would name the program itself
      "libm.so.6",                           // loads, but has none of the entry points
  };
  for (const char* fileName : fileNames) {
    JpegLibrary library;
    EXPECT_FALSE(LoadJpegLibrary(library, fileName)) << fileName;
    // The math library does open, so here the failure comes only at the lookup of the names, and
    // the module already opened must not stay behind in the record.
    EXPECT_EQ(library.module, nullptr) << fileName;
    for (void* slot : library.entryPoints) EXPECT_EQ(slot, nullptr) << fileName;
  }
}

}  // namespace
}  // namespace tallowick
