// The matrix operations that are not inline: rotation, product and inverse.
#include "render/xform.h"

#include <cmath>

// Builds rotations, products and inverses of column-major 4 x 4 float matrices, where element
// (row, column) sits at 4 * column + row. A rotation about a coordinate axis is done in place by
// npMatTurn on two columns; another axis gets a full matrix, applied through npMatMultiply. Both
// routes multiply on the right, so the new rotation acts on a point before what the matrix already
// held. The inverse stands apart and works on plain arrays of 16 floats.
void npMatRotate(NPmat& a, float degrees, float x, float y, float z) {
  if (degrees == 0.0f) return;
  const float s = (float)std::sin(degrees * M_PI / 180.0);
  const float c = (float)std::cos(degrees * M_PI / 180.0);
  if (x == 0.0f && y == 0.0f) {
    // A negative axis is the same turn backwards, so the sine changes sign. With z = 1 and 90
    // degrees, s = 1 and c is about 0: column 0 takes the old column 1, and column 1 the negated
    // old column 0. An axis of (0, 0, 0) also lands here and changes nothing.
    if (z != 0.0f) npMatTurn(a, 0, 1, z < 0.0f ? -s : s, c);
    return;
  }
  if (x == 0.0f && z == 0.0f) {
    npMatTurn(a, 2, 0, y < 0.0f ? -s : s, c);
    return;
  }
  if (y == 0.0f && z == 0.0f) {
    npMatTurn(a, 1, 2, x < 0.0f ? -s : s, c);
    return;
  }
  const float mag = std::sqrt(x * x + y * y + z * z);
  // Reached with two or more nonzero components; a very short axis has no usable direction and
  // leaves the matrix as it was.
  if (mag <= 1.0e-4f) return;
  x /= mag;
  y /= mag;
  z /= mag;
  const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, yz = y * z, zx = z * x;
  const float xs = x * s, ys = y * s, zs = z * s, one_c = 1.0f - c;
  NPmat r;
  npMatIdentity(r);
  // The axis must have unit length here. For (1, 1, 1) normalized and 120 degrees, c = -0.5 and
  // the first column comes out as (0, 1, 0): x turns into y.
  r.m[0] = one_c * xx + c;
  r.m[4] = one_c * xy - zs;
  r.m[8] = one_c * zx + ys;
  r.m[1] = one_c * xy + zs;
  r.m[5] = one_c * yy + c;
  r.m[9] = one_c * yz - xs;
  r.m[2] = one_c * zx - ys;
  r.m[6] = one_c * yz + xs;
  r.m[10] = one_c * zz + c;
  npMatMultiply(a, r);
}

// The product is gathered in r because each result column needs the whole old a; this also lets b
// be the same matrix as a.
void npMatMultiply(NPmat& a, const NPmat& b) {
  NPmat r;
  for (int c = 0; c < 4; c++)
    for (int row = 0; row < 4; row++)
      r.m[4 * c + row] = a.m[row] * b.m[4 * c] + a.m[4 + row] * b.m[4 * c + 1] +
                         a.m[8 + row] * b.m[4 * c + 2] + a.m[12 + row] * b.m[4 * c + 3];
  a = r;
}

// Inverse as the transposed cofactors divided by the determinant. They are collected in c before
// inv is written, so inv may be the same array as m.
bool npInvertMatrixf(const float m[16], float inv[16]) {
  float c[16];
  c[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
         m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  c[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
         m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  c[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
         m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  c[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
          m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  c[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
         m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  c[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
         m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  c[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
         m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  c[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
          m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  c[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
         m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  c[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
         m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  c[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
          m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  c[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
          m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  c[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
         m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  c[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
         m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  c[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
          m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  c[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
          m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

  // Expansion along the first column, reusing cofactors already found. For a scale by 2 in x, y
  // and z, c[0] = 4 and det = 8, so inv[0] = 4 / 8 = 0.5.
  float det = m[0] * c[0] + m[1] * c[4] + m[2] * c[8] + m[3] * c[12];
  // Just an exact zero is refused; a nearly singular matrix still gives an inverse, with very
  // large values.
  if (det == 0.0f) return false;
  float k = 1.0f / det;
  for (int i = 0; i < 16; i++) inv[i] = c[i] * k;
  return true;
}
