// 4 x 4 matrices on the CPU, column-major as GL keeps them, with the operations of the GL matrix
// stack (each multiplies onto the right, as glTranslatef, glRotatef and glScalef do).
#pragma once
#include <cmath>

struct NPmat {
  float m[16];
};

inline void npMatIdentity(NPmat& a) {
  for (int i = 0; i < 16; i++) a.m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
}

inline void npMatTranslate(NPmat& a, float x, float y, float z) {
  float* m = a.m;
  for (int r = 0; r < 4; r++) m[12 + r] += m[r] * x + m[4 + r] * y + m[8 + r] * z;
}

inline void npMatScale(NPmat& a, float x, float y, float z) {
  float* m = a.m;
  for (int r = 0; r < 4; r++) {
    m[r] *= x;
    m[4 + r] *= y;
    m[8 + r] *= z;
  }
}

inline void npMatScale(NPmat& a, float s) { npMatScale(a, s, s, s); }

// Columns i and j turned by the angle whose sine and cosine are s and c:
// col i := c col i + s col j, col j := c col j - s col i.
inline void npMatTurn(NPmat& a, int i, int j, float s, float c) {
  float* ci = a.m + 4 * i;
  float* cj = a.m + 4 * j;
  for (int r = 0; r < 4; r++) {
    float u = ci[r], v = cj[r];
    ci[r] = c * u + s * v;
    cj[r] = c * v - s * u;
  }
}

// As glRotatef: angle in degrees about the axis (x, y, z). A zero angle changes nothing, and the
// axes of the placement rules take two columns only.
void npMatRotate(NPmat& a, float degrees, float x, float y, float z);

// a := a * b
void npMatMultiply(NPmat& a, const NPmat& b);

// inv := the inverse of m (16 floats, column-major); false, inv untouched, when m is singular.
bool npInvertMatrixf(const float m[16], float inv[16]);

// The point p (w = 1) through the matrix: four components.
inline void npMatPoint(const NPmat& a, const float p[3], float out[4]) {
  const float* m = a.m;
  for (int r = 0; r < 4; r++) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

// The largest length of the first three columns: how far the frame stretches a unit.
inline float npMatMaxScale(const NPmat& a) {
  const float* m = a.m;
  float s = 0.0f;
  for (int c = 0; c < 3; c++) {
    const float* v = m + 4 * c;
    float l = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (l > s) s = l;
  }
  return std::sqrt(s);
}
