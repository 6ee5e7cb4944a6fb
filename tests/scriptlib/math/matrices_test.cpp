// The matrix functions against element formulas (products as row-by-column
// sums, transposes, corner copies), their size checks, the solve against the
// adjugate inverse of a 3 x 3 matrix, and the optimiser's vector checks.
#include "scriptlib/math/matrices.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

#include <unistd.h>

#include "engine/core/matrix_record.h"
#include "tests/engine/run/recording_window.h"
#include "tests/scriptlib/math/math_fixture.h"

namespace math_test {
namespace {

using namespace scriptlib;

struct Free {
  void operator()(MatrixRecord* m) const { engine::freeMatrix(m); }
};
using Matrix = std::unique_ptr<MatrixRecord, Free>;

// A rows x cols matrix with the given elements, row by row.
Matrix make(int rows, int cols, std::initializer_list<double> values = {}) {
  Matrix m(engine::newMatrix(rows, cols));
  int i = 0;
  for (double v : values) m->data[i++] = v;
  return m;
}

std::vector<double> elements(const MatrixRecord* m) { return std::vector<double>(m->data, m->data + m->count); }

class MatricesTest : public MathTest {};

TEST_F(MatricesTest, ProductIsRowTimesColumn) {
  Matrix a = make(2, 3, {1, 2, 3, 4, 5, 6});
  Matrix b = make(3, 2, {7, -8, 9, 10, -11, 12});
  Matrix d = make(2, 2);
  ASSERT_EQ(matMul(d.get(), a.get(), b.get()), d.get());
  // d[r][c] = sum over k of a[r][k] b[k][c]
  EXPECT_EQ(elements(d.get()), (std::vector<double>{1 * 7 + 2 * 9 + 3 * -11, 1 * -8 + 2 * 10 + 3 * 12,
                                                     4 * 7 + 5 * 9 + 6 * -11, 4 * -8 + 5 * 10 + 6 * 12}));
  EXPECT_TRUE(texts().empty());
}

TEST_F(MatricesTest, ProductIntoItsOwnOperand) {
  Matrix a = make(2, 2, {1, 2, 3, 4});
  Matrix b = make(2, 2, {0, 1, 1, 1});
  EXPECT_EQ(matMul(a.get(), a.get(), b.get()), a.get());
  EXPECT_EQ(elements(a.get()), (std::vector<double>{2, 3, 4, 7}));
  EXPECT_EQ(matMul(b.get(), a.get(), b.get()), b.get());
  EXPECT_EQ(elements(b.get()), (std::vector<double>{3, 5, 7, 11}));
  Matrix c = make(2, 2, {1, 1, 0, 1});
  EXPECT_EQ(matMul(c.get(), c.get(), c.get()), c.get());
  EXPECT_EQ(elements(c.get()), (std::vector<double>{1, 2, 0, 1}));
}

TEST_F(MatricesTest, SizeFaultsAreReportedAndLeaveTheDestination) {
  Matrix a = make(2, 3, {1, 2, 3, 4, 5, 6});
  Matrix b = make(3, 2, {1, 2, 3, 4, 5, 6});
  Matrix d3 = make(3, 3, {9, 9, 9, 9, 9, 9, 9, 9, 9});
  Matrix d23 = make(2, 3, {9, 9, 9, 9, 9, 9});
  const std::vector<double> nines(9, 9.0);
  struct Case {
    const char* name;
    MatrixRecord* result;
  };
  const Case cases[] = {
      {"matMul", matMul(d3.get(), a.get(), b.get())},
      {"matMul", matMul(d23.get(), b.get(), b.get())},
      {"matTrans", matTrans(d23.get(), a.get())},
      {"matAdd", matAdd(d3.get(), a.get(), a.get())},
      {"matSub", matSub(d23.get(), a.get(), b.get())},
      {"matSet", matSet(d3.get(), a.get())},
      {"matSet", matSet(nullptr, 1.0)},
      {"matScale", matScale(nullptr, 2.0)},
  };
  ASSERT_EQ(texts().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); i++) {
    EXPECT_EQ(cases[i].result, nullptr) << i;
    EXPECT_EQ(texts()[i], std::string("\nMatrix mismatch: ") + cases[i].name) << i;
  }
  EXPECT_EQ(elements(d3.get()), nines);
  EXPECT_EQ(elements(d23.get()), std::vector<double>(6, 9.0));
}

TEST_F(MatricesTest, TransposeAddSubtractScaleFill) {
  Matrix a = make(2, 3, {1, 2, 3, 4, 5, 6});
  Matrix t = make(3, 2);
  ASSERT_EQ(matTrans(t.get(), a.get()), t.get());
  EXPECT_EQ(elements(t.get()), (std::vector<double>{1, 4, 2, 5, 3, 6}));

  Matrix s = make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(matTrans(s.get(), s.get()), s.get());
  EXPECT_EQ(elements(s.get()), (std::vector<double>{1, 4, 7, 2, 5, 8, 3, 6, 9}));

  Matrix b = make(2, 3, {6, 5, 4, 3, 2, 1});
  Matrix d = make(2, 3);
  EXPECT_EQ(matAdd(d.get(), a.get(), b.get()), d.get());
  EXPECT_EQ(elements(d.get()), std::vector<double>(6, 7.0));
  EXPECT_EQ(matSub(d.get(), a.get(), b.get()), d.get());
  EXPECT_EQ(elements(d.get()), (std::vector<double>{-5, -3, -1, 1, 3, 5}));
  EXPECT_EQ(matScale(d.get(), -0.5), d.get());
  EXPECT_EQ(elements(d.get()), (std::vector<double>{2.5, 1.5, 0.5, -0.5, -1.5, -2.5}));
  EXPECT_EQ(matSet(d.get(), 1.25), d.get());
  EXPECT_EQ(elements(d.get()), std::vector<double>(6, 1.25));
  EXPECT_EQ(matSet(d.get(), a.get()), d.get());
  EXPECT_EQ(elements(d.get()), elements(a.get()));
  EXPECT_TRUE(texts().empty());
}

TEST_F(MatricesTest, CornerCopyIsCutAtTheEdges) {
  Matrix s = make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  Matrix d = make(3, 3);
  EXPECT_EQ(matSet(d.get(), 1, 1, s.get()), d.get());
  EXPECT_EQ(elements(d.get()), (std::vector<double>{0, 0, 0, 0, 1, 2, 0, 4, 5}));

  // Into itself, moved down and right by one: every element read before it is overwritten.
  EXPECT_EQ(matSet(s.get(), 1, 1, s.get()), s.get());
  EXPECT_EQ(elements(s.get()), (std::vector<double>{1, 2, 3, 4, 1, 2, 7, 4, 5}));

  // A corner outside the destination copies nothing.
  for (auto [row, col] : {std::pair{3, 0}, {0, 3}, {-1, 0}, {0, -1}}) {
    Matrix e = make(3, 3);
    EXPECT_EQ(matSet(e.get(), row, col, d.get()), e.get());
    EXPECT_EQ(elements(e.get()), std::vector<double>(9, 0.0));
  }
  // A small source inside a larger destination.
  Matrix small = make(1, 2, {7, 8});
  Matrix wide = make(2, 4);
  matSet(wide.get(), 1, 2, small.get());
  EXPECT_EQ(elements(wide.get()), (std::vector<double>{0, 0, 0, 0, 0, 0, 7, 8}));
  EXPECT_TRUE(texts().empty());
}

TEST_F(MatricesTest, SolveGivesTheAdjugateInverse) {
  const double m[3][3] = {{4, -2, 1}, {3, 6, -4}, {2, 1, 8}};
  // inverse = adj(m) / det(m), adj[i][j] the cofactor of element (j, i)
  auto cofactor = [&](int r, int c) {
    const int r0 = r == 0 ? 1 : 0, r1 = r == 2 ? 1 : 2, c0 = c == 0 ? 1 : 0, c1 = c == 2 ? 1 : 2;
    const double minor = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
    return (r + c) % 2 ? -minor : minor;
  };
  const double det = m[0][0] * cofactor(0, 0) + m[0][1] * cofactor(0, 1) + m[0][2] * cofactor(0, 2);
  // Rows swapped, so that the elimination has to pivot.
  Matrix a = make(3, 3, {3, 6, -4, 4, -2, 1, 2, 1, 8});
  Matrix x = make(3, 3, {0, 1, 0, 1, 0, 0, 0, 0, 1});
  ASSERT_TRUE(solveLinear(a.get(), x.get(), 3));
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_NEAR(x->row[r][c], cofactor(c, r) / det, 1e-15) << r << c;
  // The row table still points at the rows in order.
  for (int r = 0; r < 3; r++) EXPECT_EQ(x->row[r], x->data + 3 * r);

  Matrix singular = make(2, 2, {1, 2, 2, 4});
  Matrix rhs = make(2, 1, {1, 1});
  EXPECT_FALSE(solveLinear(singular.get(), rhs.get(), 2));
  EXPECT_FALSE(solveLinear(singular.get(), rhs.get(), 3));
}

TEST_F(MatricesTest, VectorChecksReportAndFail) {
  double xs[3] = {1, 2, 3}, ys[3] = {4, 5, 6};
  Matrix m = make(3, 3, {2, 0, 0, 0, 3, 0, 0, 0, 4});
  double out = -1;
  ASSERT_TRUE(dot(vectorAt(xs, 3), vectorAt(ys, 3), &out));
  EXPECT_EQ(out, 32.0);
  ASSERT_TRUE(quadraticForm(vectorAt(xs, 3), m.get(), &out));
  EXPECT_EQ(out, 2 * 1 + 3 * 4 + 4 * 9.0);
  Vector mix;
  ASSERT_TRUE(setVector(mix, 3));
  ASSERT_TRUE(mixVectors(mix, vectorAt(xs, 3), vectorAt(ys, 3), 0.25));
  EXPECT_EQ(std::vector<double>(mix.v, mix.v + 3), (std::vector<double>{3.25, 4.25, 5.25}));
  EXPECT_TRUE(texts().empty());
  freeVector(mix);
}

// The window of a dying child: its message list goes to standard error,
// where the death test reads, as the program ends.
engine_test::RecordingWindow* dyingWindow = nullptr;
void showMessageList() { std::fputs(dyingWindow->messages().c_str(), stderr); }

// A size fault of the optimiser's vectors is fatal: the text is printed and
// the program ends with exit status 1.
TEST_F(MatricesTest, VectorSizeFaultsEndTheProgram) {
  engine_test::RecordingWindow window;
  window.install();
  dyingWindow = &window;
  double xs[3] = {1, 2, 3}, ys[3] = {4, 5, 6};
  Matrix m = make(3, 3, {2, 0, 0, 0, 3, 0, 0, 0, 4});
  Vector mix;
  ASSERT_TRUE(setVector(mix, 3));
  double out = 0;
  EXPECT_EXIT((std::atexit(showMessageList), dot(vectorAt(xs, 3), vectorAt(ys, 2), &out)),
              ::testing::ExitedWithCode(1), "VecMat error: vectors not of same size");
  EXPECT_EXIT((std::atexit(showMessageList), quadraticForm(vectorAt(xs, 2), m.get(), &out)),
              ::testing::ExitedWithCode(1), "VecMat error: vectors and matrix not of same size");
  EXPECT_EXIT((std::atexit(showMessageList), mixVectors(mix, vectorAt(xs, 3), vectorAt(ys, 2), 0.5)),
              ::testing::ExitedWithCode(1), "VecMat error: sizes are 3 and 2");
  freeVector(mix);
}

}  // namespace
}  // namespace math_test
