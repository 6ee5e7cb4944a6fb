// Matrix script functions and the vector and matrix operations of the
// optimiser, all on MatrixRecord.
#include "scriptlib/math/matrices.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/core/memory.h"
#include "engine/core/series.h"
#include "engine/messages/message_printer.h"

namespace scriptlib {

namespace {

// Null counts as a difference in size, so callers that refuse on false need no null check of their
// own.
bool sameSize(const MatrixRecord* a, const MatrixRecord* b) {
  return a && b && a->rows == b->rows && a->cols == b->cols;
}

// The common exit of a refused call.
MatrixRecord* mismatch(const char* function) {
  engine::reportMatrixMismatch(function);
  return nullptr;
}

// A.row(r) . B.column(c), summed in order.
double rowTimesColumn(const MatrixRecord* a, int r, const MatrixRecord* b, int c) {
  // The caller must have checked that a has as many columns as b has rows; nothing is checked
  // here.
  const double* x = a->row[r];
  double sum = 0.0;
  for (int k = 0; k < a->cols; k++) sum += x[k] * b->row[k][c];
  return sum;
}

// Combines a and b element by element into dest (all of one size checked).
template <class Op>
MatrixRecord* combine(MatrixRecord* dest, MatrixRecord* a, MatrixRecord* b, const char* name, Op op) {
  // Element i of the result depends only on element i of a and b, so dest may be either operand.
  if (!sameSize(dest, a) || !sameSize(a, b)) return mismatch(name);
  for (int i = 0; i < dest->count; i++) dest->data[i] = op(a->data[i], b->data[i]);
  return dest;
}

}  // namespace

// ---- script functions

MatrixRecord* matSet(MatrixRecord* Dest, MatrixRecord* Src) {
  if (!sameSize(Dest, Src)) return mismatch("matSet");
  if (Dest != Src) std::memmove(Dest->data, Src->data, static_cast<size_t>(Dest->count) * sizeof(double));
  return Dest;
}

MatrixRecord* matSet(MatrixRecord* Dest, int Row, int Col, MatrixRecord* Src) {
  if (!Dest || !Src) return mismatch("matSet");
  // A corner outside Dest is no mismatch: nothing is reported and Dest comes back unchanged.
  if (Row < 0 || Col < 0 || Row >= Dest->rows || Col >= Dest->cols) return Dest;
  // The copied block is the smaller of Src and the room left: 4 source rows placed at Row 3 of a
  // 5-row Dest give min(4, 2) = 2 rows.
  const int rows = Src->rows < Dest->rows - Row ? Src->rows : Dest->rows - Row;
  const int cols = Src->cols < Dest->cols - Col ? Src->cols : Dest->cols - Col;
  // From the bottom right up: a copy of a matrix into itself moves elements
  // down and right only, so no source element is overwritten before it is read.
  for (int r = rows - 1; r >= 0; r--)
    for (int c = cols - 1; c >= 0; c--) Dest->row[Row + r][Col + c] = Src->row[r][c];
  return Dest;
}

MatrixRecord* matSet(MatrixRecord* Dest, double Value) {
  if (!Dest) return mismatch("matSet");
  fillMatrix(Dest, Value);
  return Dest;
}

MatrixRecord* matTrans(MatrixRecord* Dest, MatrixRecord* Src) {
  if (!Dest || !Src || Dest->rows != Src->cols || Dest->cols != Src->rows) return mismatch("matTrans");
  // The size check has already forced a square matrix here. Only elements above the diagonal are
  // visited, so each pair is swapped once; visiting both halves would swap everything back.
  if (Dest == Src) {
    for (int r = 0; r < Dest->rows; r++)
      for (int c = r + 1; c < Dest->cols; c++) {
        const double t = Dest->row[r][c];
        Dest->row[r][c] = Dest->row[c][r];
        Dest->row[c][r] = t;
      }
    return Dest;
  }
  for (int r = 0; r < Src->rows; r++)
    for (int c = 0; c < Src->cols; c++) Dest->row[c][r] = Src->row[r][c];
  return Dest;
}

MatrixRecord* matAdd(MatrixRecord* Dest, MatrixRecord* A, MatrixRecord* B) {
  return combine(Dest, A, B, "matAdd", [](double x, double y) { return x + y; });
}

MatrixRecord* matSub(MatrixRecord* Dest, MatrixRecord* A, MatrixRecord* B) {
  return combine(Dest, A, B, "matSub", [](double x, double y) { return x - y; });
}

MatrixRecord* matMul(MatrixRecord* Dest, MatrixRecord* A, MatrixRecord* B) {
  if (!Dest || !A || !B || A->cols != B->rows || Dest->rows != A->rows || Dest->cols != B->cols)
    return mismatch("matMul");
  // Writing straight into Dest works only when it is neither operand, because each row of A and
  // column of B is read again for later elements.
  if (Dest != A && Dest != B) {
    for (int r = 0; r < Dest->rows; r++)
      for (int c = 0; c < Dest->cols; c++) Dest->row[r][c] = rowTimesColumn(A, r, B, c);
    return Dest;
  }
  const size_t bytes = static_cast<size_t>(Dest->count) * sizeof(double);
  auto* product = static_cast<double*>(engine::allocMemory(bytes, "TMP"));
  // Dest is still untouched at this point, and no mismatch is reported.
  if (!product) return nullptr;
  // The scratch block is laid out row after row, as Dest->data is, so one memcpy can move it over.
  for (int r = 0; r < Dest->rows; r++)
    for (int c = 0; c < Dest->cols; c++) product[r * Dest->cols + c] = rowTimesColumn(A, r, B, c);
  std::memcpy(Dest->data, product, bytes);
  engine::freeMemory(product);
  return Dest;
}

MatrixRecord* matScale(MatrixRecord* Dest, double Factor) {
  if (!Dest) return mismatch("matScale");
  for (int i = 0; i < Dest->count; i++) Dest->data[i] *= Factor;
  return Dest;
}

// ---- operations of the optimiser

void reportVecMatError(const char* text) {
  engine::printMessage(engine::kPrintWindowLog, "\nVecMat error: %s", text);
}

void failVecMat(const char* text) {
  // The message goes out before the log is closed. std::exit runs static destructors but does not
  // unwind the callers' local objects.
  reportVecMatError(text);
  engine::closeSessionLog();
  std::exit(1);
}

bool setVector(Vector& x, int n) {
  // Freeing first leaves x empty on the two early exits; n below 1 counts as success, a refused
  // allocation does not.
  freeVector(x);
  if (n < 1) return true;
  x.v = static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
  if (!x.v) {
    reportVecMatError("out of memory");
    return false;
  }
  x.size = n;
  x.owned = true;
  return true;
}

void freeVector(Vector& x) {
  // A window is only reset and its memory left to the holder. The reset also makes a second call
  // harmless.
  if (x.owned) std::free(x.v);
  x = Vector{};
}

bool setMatrix(MatrixRecord*& m, int rows, int cols) {
  // The old contents are lost even when the size stays the same, and m is null after a failure.
  engine::freeMatrix(m);
  m = engine::newMatrix(rows, cols ? cols : rows);
  if (!m) reportVecMatError("out of memory");
  return m != nullptr;
}

void fillMatrix(MatrixRecord* m, double value) {
  for (int i = 0; i < m->count; i++) m->data[i] = value;
}

void fillDiagonal(MatrixRecord* m, double value) {
  fillMatrix(m, 0.0);
  // Stopping at the shorter side allows matrices that are not square: a 2 x 3 matrix gets two
  // diagonal elements.
  for (int i = 0; i < m->rows && i < m->cols; i++) m->row[i][i] = value;
}

bool copyMatrix(MatrixRecord* dst, const MatrixRecord* src) {
  // Unlike matSet, a refusal here prints nothing, so the caller has to test the result.
  if (!sameSize(dst, src)) return false;
  std::memmove(dst->data, src->data, static_cast<size_t>(dst->count) * sizeof(double));
  return true;
}

bool dot(const Vector& x, const Vector& y, double* out) {
  // failVecMat does not return, so the loop below can rely on equal sizes.
  if (x.size != y.size) {
    failVecMat("vectors not of same size");
  }
  double sum = 0.0;
  for (int i = 0; i < x.size; i++) sum += x.v[i] * y.v[i];
  *out = sum;
  return true;
}

bool quadraticForm(const Vector& x, const MatrixRecord* m, double* out) {
  if (!m || m->rows != x.size || m->cols != x.size) {
    failVecMat("vectors and matrix not of same size");
  }
  double sum = 0.0;
  // Each term is x[r] times row r of m times x, which needs no temporary vector.
  for (int r = 0; r < x.size; r++) sum += x.v[r] * rowDot(m, r, x.v);
  *out = sum;
  return true;
}

bool mixVectors(Vector& out, const Vector& x, const Vector& y, double t) {
  if (x.size != y.size || out.size != x.size) {
    char text[64];
    // The second number is the size that disagrees with x: sizes 3, 3 and 5 for x, y and out print
    // "sizes are 3 and 5".
    std::snprintf(text, sizeof text, "sizes are %d and %d", x.size, x.size != y.size ? y.size : out.size);
    failVecMat(text);
  }
  for (int i = 0; i < x.size; i++) out.v[i] = t * x.v[i] + (1 - t) * y.v[i];
  return true;
}

double rowDot(const MatrixRecord* m, int r, const double* v) {
  const double* x = m->row[r];
  double sum = 0.0;
  for (int c = 0; c < m->cols; c++) sum += x[c] * v[c];
  return sum;
}

bool solveLinear(MatrixRecord* a, MatrixRecord* b, int size) {
  if (!a || !b || size < 1 || size > a->rows || size > a->cols || size > b->rows) return false;
  double scale = 0.0;
  for (int r = 0; r < size; r++)
    for (int c = 0; c < size; c++) scale = std::fmax(scale, std::fabs(a->row[r][c]));
  // The pivot limit is relative to the largest element, so multiplying the whole block by a
  // constant does not change whether it counts as singular.
  const double tiny = scale * 1e-14;
  if (!(scale > 0) || !std::isfinite(scale)) return false;
  for (int k = 0; k < size; k++) {
    int p = k;
    for (int r = k + 1; r < size; r++)
      if (std::fabs(a->row[r][k]) > std::fabs(a->row[p][k])) p = r;
    // Written as a negated comparison so that a NaN pivot is refused as well.
    if (!(std::fabs(a->row[p][k]) > tiny)) return false;
    if (p != k) {  // rows are swapped element by element: row[r] stays row r
      for (int c = 0; c < size; c++) std::swap(a->row[p][c], a->row[k][c]);
      // The right-hand sides move with their equations, otherwise the solutions would belong to
      // other rows.
      for (int c = 0; c < b->cols; c++) std::swap(b->row[p][c], b->row[k][c]);
    }
    for (int r = k + 1; r < size; r++) {
      const double f = a->row[r][k] / a->row[k][k];
      if (f == 0) continue;
      // Columns left of k are already eliminated and are skipped. f was taken beforehand, since
      // this loop overwrites a->row[r][k].
      for (int c = k; c < size; c++) a->row[r][c] -= f * a->row[k][c];
      for (int c = 0; c < b->cols; c++) b->row[r][c] -= f * b->row[k][c];
    }
  }
  // Back substitution runs upwards because row k needs the solutions of the rows below it, which
  // already stand in b. For rows (2 1 | 4) and (4 4 | 12) the swap and elimination leave (4 4 |
  // 12) and (0 -1 | -2), giving -2 / -1 = 2 and then (12 - 4 * 2) / 4 = 1.
  for (int k = size - 1; k >= 0; k--)
    for (int c = 0; c < b->cols; c++) {
      double sum = b->row[k][c];
      for (int j = k + 1; j < size; j++) sum -= a->row[k][j] * b->row[j][c];
      b->row[k][c] = sum / a->row[k][k];
    }
  return true;
}

}  // namespace scriptlib
