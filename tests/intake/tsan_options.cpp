// Under ThreadSanitizer, the suppressions for FFmpeg's own threads; other
// builds never call this.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options() {
  return "suppressions=" TALLOWICK_INTAKE_TSAN_SUPPRESSIONS;
}
