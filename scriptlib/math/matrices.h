// Matrix and vector arithmetic on engine::MatrixRecord: the script functions
// `matSet`, `matTrans`, `matAdd`, `matSub`, `matMul` and `matScale`, and the
// operations that the portfolio optimiser builds on (matrix and vector set-up,
// fills, copies, checked dot products and quadratic forms, and a linear solve).
//
// Every matrix is a MatrixRecord (engine/core/matrix_record.h); nothing here
// defines a second matrix layout. A size fault never ends the program: the
// script functions print "Matrix mismatch: <function>" and return 0, leaving
// the destination unchanged; the vector checks print "VecMat error: <text>" and
// report failure to their caller. Session (GUI) thread only; never throws.
#pragma once
#include <cstdint>

#include "engine/core/matrix_record.h"

namespace scriptlib {

using engine::MatrixRecord;

// ---- script functions: each returns the destination, or 0 after a report

// Copies Src into Dest when both have the same rows and columns.
MatrixRecord* matSet(MatrixRecord* Dest, MatrixRecord* Src);
// Copies Src into Dest with Src's top left corner at (Row, Col), cut at Dest's
// edges. Nothing is copied when (Row, Col) lies outside Dest; Dest is still
// returned. Dest and Src may be the same matrix.
MatrixRecord* matSet(MatrixRecord* Dest, int Row, int Col, MatrixRecord* Src);
// Sets every element of Dest to Value.
MatrixRecord* matSet(MatrixRecord* Dest, double Value);
// Dest (c x r) = the transpose of Src (r x c); Dest may be Src when square.
MatrixRecord* matTrans(MatrixRecord* Dest, MatrixRecord* Src);
// Dest = A + B and Dest = A - B, all three of one size.
MatrixRecord* matAdd(MatrixRecord* Dest, MatrixRecord* A, MatrixRecord* B);
MatrixRecord* matSub(MatrixRecord* Dest, MatrixRecord* A, MatrixRecord* B);
// Dest = A x B: A's columns equal B's rows, Dest has A's rows and B's columns.
// Dest may be A or B; the product then goes through a scratch block.
MatrixRecord* matMul(MatrixRecord* Dest, MatrixRecord* A, MatrixRecord* B);
// Multiplies every element of Dest by Factor.
MatrixRecord* matScale(MatrixRecord* Dest, double Factor);

// ---- operations of the optimiser

// "VecMat error: <text>".
void reportVecMatError(const char* text);
// The same for a size fault of the optimiser's vectors, which is fatal: the
// session log is closed and the program ends with exit status 1.
[[noreturn]] void failVecMat(const char* text);

// A vector of doubles; `owned` vectors hold a block of their own, others are
// windows on memory that belongs to someone else (a matrix row, say).
struct Vector {
  int32_t size = 0;
  double* v = nullptr;
  bool owned = false;
};

// (Re)sizes an owned vector to n zeros, releasing its old block first. False
// after "VecMat error: out of memory".
bool setVector(Vector& x, int n);
void freeVector(Vector& x);
// A window on n doubles that stay owned by their holder.
inline Vector vectorAt(double* v, int n) { return Vector{n, v, false}; }

// (Re)creates *m as a zero-filled rows x cols matrix (rows x rows when cols is
// 0), freeing the old one first. False after "VecMat error: out of memory".
bool setMatrix(MatrixRecord*& m, int rows, int cols = 0);
// Every element, or the diagonal (the rest 0), set to value.
void fillMatrix(MatrixRecord* m, double value);
void fillDiagonal(MatrixRecord* m, double value);
// Copies src into dst; false (nothing copied) unless both have one size.
bool copyMatrix(MatrixRecord* dst, const MatrixRecord* src);

// x . y; vectors of different sizes end the program ("VecMat error: vectors
// not of same size", failVecMat). True.
bool dot(const Vector& x, const Vector& y, double* out);
// x' m x for a square m; another size ends the program ("VecMat error:
// vectors and matrix not of same size"). True.
bool quadraticForm(const Vector& x, const MatrixRecord* m, double* out);
// out = t x + (1 - t) y; x, y and out of different sizes end the program
// ("VecMat error: sizes are <a> and <b>"). True.
bool mixVectors(Vector& out, const Vector& x, const Vector& y, double t);
// Row r of m times the first m->cols elements of v.
double rowDot(const MatrixRecord* m, int r, const double* v);

// Solves the leading size x size block of a for the leading size rows of
// every column of b, by elimination with partial pivoting. a is overwritten
// and b receives the solutions. False (b then undefined) when the block is
// singular or the sizes do not fit.
bool solveLinear(MatrixRecord* a, MatrixRecord* b, int size);

}  // namespace scriptlib
