// Allocation of MatrixRecord and its element and row-pointer blocks.
#include "engine/core/matrix_record.h"

#include <cstdlib>

namespace engine {

// Builds a matrix from three heap blocks: the record, its elements and a table of row pointers
// into them, so row[r][c] and data[r * cols + c] are the same element. freeMatrix releases all
// three.
MatrixRecord* newMatrix(int rows, int cols) {
  if (rows < 1 || cols < 1) return nullptr;
  // Multiplied in 64 bits, since 50000 x 50000 already exceeds an int.
  uint64_t count = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols);
  if (count * sizeof(double) >= 0x7FFFFFFFu) return nullptr;
  auto* m = static_cast<MatrixRecord*>(std::calloc(1, sizeof(MatrixRecord)));
  if (!m) return nullptr;
  m->data = static_cast<double*>(std::calloc(static_cast<size_t>(count), sizeof(double)));
  m->row = static_cast<double**>(std::calloc(static_cast<size_t>(rows), sizeof(double*)));
  if (!m->data || !m->row) {
    // The zeroed record leaves a failed block null, which free ignores.
    freeMatrix(m);
    return nullptr;
  }
  m->rows = rows;
  m->cols = cols;
  m->count = static_cast<int32_t>(count);
  for (int r = 0; r < rows; r++) m->row[r] = m->data + static_cast<size_t>(r) * cols;
  return m;
}

void freeMatrix(MatrixRecord* m) {
  if (!m) return;
  std::free(m->data);
  std::free(m->row);
  std::free(m);
}

}  // namespace engine
