/*
 * Stores each entry as four big-endian bytes at four times its index, so Store and Entry convert
 * while WriteEntries hands over the bytes unchanged.
 */
#include "movie/sample_table.h"

#include "common/big_endian.h"

namespace tallowick {

namespace {
constexpr size_t entryBytes = 4;
}  // namespace

void SampleTable::Reserve(uint32_t capacity) {
  entries_.Reset(size_t{capacity} * entryBytes);
  entries_.Clear();
  capacity_ = capacity;
}

bool SampleTable::Store(uint32_t index, uint32_t value) {
  if (index >= capacity_) return false;
  StoreBigEndian32(entries_.data() + size_t{index} * entryBytes, value);
  return true;
}

uint32_t SampleTable::Entry(uint32_t index) const {
  // An index beyond the capacity gives 0, just as an entry never stored does.
  if (index >= capacity_) return 0;
  return LoadBigEndian32(entries_.data() + size_t{index} * entryBytes);
}

bool SampleTable::WriteEntries(OutputFile& file, uint32_t count) const {
  if (count > capacity_) return false;
  return file.WriteAll(entries_.data(), size_t{count} * entryBytes);
}

}  // namespace tallowick
