// The read buffer of the history readers and the record count of a file.
#include "engine/assets/history_reading.h"

namespace engine::history {

alignas(8) uint8_t readChunk[kMaxRecordSize * kChunkRecords];
bool readingRecords = false;

long recordCount(FILE* file, int size) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  long length = std::ftell(file);
  std::rewind(file);
  return length > 0 ? length / size : 0;
}

}  // namespace engine::history
