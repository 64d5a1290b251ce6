/*
 * Adds the file's current offset, reread at every reading, to the system clock's time.
 */
#include "main/test_clock.h"

#include <fstream>

namespace quorvel {

int64_t OffsetFileClock::offset_ms() const {
  std::ifstream in(file_);
  int64_t offset = 0;
  if (!(in >> offset)) return 0;
  return offset;
}

int64_t OffsetFileClock::now_ms() { return system_.now_ms() + offset_ms(); }

}  // namespace quorvel
