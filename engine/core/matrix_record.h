// MatrixRecord: the dense double matrix that scripts hold a pointer to and the
// matrix functions and portfolio optimiser work on. Its layout is read by
// compiled scripts and strategy libraries (32-bit), so it is declared here once.
// Records come from the run-time heap; the matrix slots of the series code own
// the ones that `matrix` hands out.
#pragma once
#include <cstddef>
#include <cstdint>

namespace engine {

struct MatrixRecord {
  int32_t rows;
  int32_t cols;
  int32_t count;   // rows * cols
  double* data;    // rows * cols elements, row-major
  double** row;    // row[r] points at the first element of row r
};

static_assert(offsetof(MatrixRecord, rows) == 0, "rows");
static_assert(offsetof(MatrixRecord, cols) == 4, "cols");
static_assert(offsetof(MatrixRecord, count) == 8, "count");
static_assert(offsetof(MatrixRecord, data) == 12, "data");
static_assert(offsetof(MatrixRecord, row) == 16, "row");
static_assert(sizeof(MatrixRecord) == 20, "MatrixRecord is 20 bytes");

// A zero-filled rows x cols matrix, or null when a size is below 1, the element
// count is not addressable, or memory runs out.
MatrixRecord* newMatrix(int rows, int cols);
// Frees the record and its blocks; null is ignored.
void freeMatrix(MatrixRecord* m);

}  // namespace engine
