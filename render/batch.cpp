#include "render/batch.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <vector>

#include "render/gl_types.h"

namespace {

struct Mesh {
  std::vector<float> pos;  // x, y, z per vertex
  std::vector<float> nrm;
  std::vector<unsigned> idx;  // triangles, counter-clockwise seen from outside

  unsigned vertex(float x, float y, float z, float nx, float ny, float nz) {
    pos.insert(pos.end(), {x, y, z});
    nrm.insert(nrm.end(), {nx, ny, nz});
    return (unsigned)(pos.size() / 3 - 1);
  }
  void tri(unsigned a, unsigned b, unsigned c) { idx.insert(idx.end(), {a, b, c}); }
  int vertices() const { return (int)(pos.size() / 3); }
};

const float kPi = 3.14159265358979f;

// A sphere of radius r about (0, 0, cz): a pole, rings from +z down to -z, the other pole.
void addSphere(Mesh& m, float r, float cz, int slices, int stacks) {
  unsigned top = m.vertex(0, 0, cz + r, 0, 0, 1);
  unsigned first = (unsigned)m.vertices();
  for (int i = 1; i < stacks; i++) {
    float phi = kPi * i / stacks;
    for (int j = 0; j < slices; j++) {
      float theta = 2.0f * kPi * j / slices;
      float nx = std::sin(phi) * std::cos(theta), ny = std::sin(phi) * std::sin(theta);
      float nz = std::cos(phi);
      m.vertex(r * nx, r * ny, cz + r * nz, nx, ny, nz);
    }
  }
  unsigned bottom = m.vertex(0, 0, cz - r, 0, 0, -1);
  auto at = [&](int i, int j) { return first + (unsigned)((i - 1) * slices + (j % slices)); };
  for (int j = 0; j < slices; j++) {
    m.tri(top, at(1, j), at(1, j + 1));
    m.tri(at(stacks - 1, j), bottom, at(stacks - 1, j + 1));
    for (int i = 1; i < stacks - 1; i++) {
      m.tri(at(i, j), at(i + 1, j), at(i + 1, j + 1));
      m.tri(at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
  }
}

// A cone with its base of radius r at z 0 and its tip at z h (smooth sides, flat base), then
// turned over when flip is set: base at z h, tip at the origin.
void addCone(Mesh& m, float r, float h, int slices, bool flip) {
  const float len = std::sqrt(r * r + h * h);
  const float up = r / len, out = h / len;
  auto put = [&](float x, float y, float z, float nx, float ny, float nz) {
    return flip ? m.vertex(x, -y, h - z, nx, -ny, -nz) : m.vertex(x, y, z, nx, ny, nz);
  };
  for (int j = 0; j < slices; j++) {
    float a0 = 2.0f * kPi * j / slices, a1 = 2.0f * kPi * (j + 1) / slices;
    float am = 0.5f * (a0 + a1);
    unsigned p0 = put(r * std::cos(a0), r * std::sin(a0), 0, out * std::cos(a0),
                      out * std::sin(a0), up);
    unsigned p1 = put(r * std::cos(a1), r * std::sin(a1), 0, out * std::cos(a1),
                      out * std::sin(a1), up);
    unsigned tip = put(0, 0, h, out * std::cos(am), out * std::sin(am), up);
    m.tri(p0, p1, tip);
  }
  unsigned centre = put(0, 0, 0, 0, 0, -1);
  unsigned ring0 = (unsigned)m.vertices();
  for (int j = 0; j < slices; j++) {
    float a = 2.0f * kPi * j / slices;
    put(r * std::cos(a), r * std::sin(a), 0, 0, 0, -1);
  }
  for (int j = 0; j < slices; j++)
    m.tri(centre, ring0 + (j + 1) % slices, ring0 + j);  // faces -z
}

// A torus about the z axis: tube radius r, ring radius R.
void addTorus(Mesh& m, float r, float R, int sides, int rings) {
  unsigned first = (unsigned)m.vertices();
  for (int i = 0; i < rings; i++) {
    float theta = 2.0f * kPi * i / rings;
    for (int j = 0; j < sides; j++) {
      float phi = 2.0f * kPi * j / sides;
      float ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
      m.vertex((R + r * cp) * ct, (R + r * cp) * st, r * sp, cp * ct, cp * st, sp);
    }
  }
  auto at = [&](int i, int j) { return first + (unsigned)((i % rings) * sides + (j % sides)); };
  for (int i = 0; i < rings; i++)
    for (int j = 0; j < sides; j++) {
      m.tri(at(i, j), at(i + 1, j), at(i + 1, j + 1));
      m.tri(at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
}

// A cylinder of radius 1 from z 0 to z 2, closed at both ends.
void addCylinder(Mesh& m, int slices) {
  unsigned first = (unsigned)m.vertices();
  for (int j = 0; j < slices; j++) {
    float a = 2.0f * kPi * j / slices, c = std::cos(a), s = std::sin(a);
    m.vertex(c, s, 0, c, s, 0);
    m.vertex(c, s, 2, c, s, 0);
  }
  for (int j = 0; j < slices; j++) {
    unsigned a = first + 2 * j, b = first + 2 * ((j + 1) % slices), c = b + 1, d = a + 1;
    m.tri(a, b, c);
    m.tri(a, c, d);
  }
  for (int end = 0; end < 2; end++) {
    float z = end ? 2.0f : 0.0f, nz = end ? 1.0f : -1.0f;
    unsigned centre = m.vertex(0, 0, z, 0, 0, nz);
    unsigned ring = (unsigned)m.vertices();
    for (int j = 0; j < slices; j++) {
      float a = 2.0f * kPi * j / slices;
      m.vertex(std::cos(a), std::sin(a), z, 0, 0, nz);
    }
    for (int j = 0; j < slices; j++) {
      unsigned p = ring + j, q = ring + (j + 1) % slices;
      if (end)
        m.tri(centre, p, q);
      else
        m.tri(centre, q, p);
    }
  }
}

// The textured cube's faces, without their texture.
void addCube(Mesh& m) {
  for (int f = 0; f < 6; f++) {
    unsigned v[4];
    for (int c = 0; c < 4; c++) {
      const float* p = kNPcubeCorners[f][c];
      const float* n = kNPcubeNormals[f];
      const float h = kNPcubeHalf;
      v[c] = m.vertex(p[0] * h, p[1] * h, p[2] * h, n[0], n[1], n[2]);
    }
    m.tri(v[0], v[1], v[2]);
    m.tri(v[0], v[2], v[3]);
  }
}

// Eight flat faces on the unit axes.
void addOctahedron(Mesh& m) {
  const float k = 0.57735027f;
  for (int sx = -1; sx <= 1; sx += 2)
    for (int sy = -1; sy <= 1; sy += 2)
      for (int sz = -1; sz <= 1; sz += 2) {
        unsigned a = m.vertex((float)sx, 0, 0, sx * k, sy * k, sz * k);
        unsigned b = m.vertex(0, (float)sy, 0, sx * k, sy * k, sz * k);
        unsigned c = m.vertex(0, 0, (float)sz, sx * k, sy * k, sz * k);
        if (sx * sy * sz > 0)
          m.tri(a, b, c);
        else
          m.tri(a, c, b);
      }
}

// The full level is the geometry's own list made again as a mesh (the same vertices), so a large
// shape can be batched too. The coarser ones keep a shape's outline within about half a pixel of
// the round one at the largest size they are drawn at (see the scene pass): the full torus's
// sixteen rings stay until it is small, as the rings of a stack show every step.
void buildMesh(Mesh& m, int mesh, int level) {
  const int full = level == kNPlodFull, coarse = level == kNPlodCoarse;
  switch (mesh) {
    case kNPmeshCube: addCube(m); break;
    case kNPmeshSphere:
      addSphere(m, 1.0f, 0.0f, full ? 24 : coarse ? 16 : 8, full ? 12 : coarse ? 8 : 6);
      break;
    case kNPmeshCone: addCone(m, 1.0f, 2.0f, full ? 24 : coarse ? 16 : 8, false); break;
    case kNPmeshTorus:
      addTorus(m, 0.15f, 1.5f, full ? 7 : coarse ? 6 : 4, full ? 16 : coarse ? 16 : 12);
      break;
    case kNPmeshOctahedron: addOctahedron(m); break;
    case kNPmeshPin:
      addCone(m, 0.5f, 5.0f, full ? 10 : coarse ? 8 : 5, true);
      addSphere(m, 0.5f, 5.0f, full ? 10 : coarse ? 8 : 5, full ? 10 : coarse ? 6 : 4);
      break;
    case kNPmeshCylinder: addCylinder(m, full ? 24 : coarse ? 16 : 8); break;
    default: break;
  }
}

// every level of each mesh; display lists for the coarse ones
Mesh gMeshes[kNPmeshCount][3];
unsigned gLists[kNPmeshCount][3];
bool gAvailable = false;

struct Instance {
  float m[12];  // the eye frame's first three rows, row by row
  uint32_t rgba;
};
struct Point {
  float p[3];
  uint32_t rgba;
};
struct Vertex {
  float p[3];
  float n[3];
  uint32_t rgba;
};

std::vector<Instance> gInstances[kNPmeshCount][3];
std::vector<Point> gPoints;
std::vector<Vertex> gVertices;
std::vector<unsigned> gIndices[kNPmeshCount][3];  // the mesh's triangles for a chunk of instances
NPbatchCounts gCounts;

enum { kChunkVertices = 65536 };


int chunkInstances(const Mesh& mesh) {
  int n = kChunkVertices / (mesh.vertices() > 0 ? mesh.vertices() : 1);
  return n > 0 ? n : 1;
}

// Which triangles GL would cull, worked out before they are sent: 1 seen from an eye at the
// origin (perspective), 2 along -z (orthographic), 0 none (GL culls them itself).
int gFacing = 0;
GLuint gBuffer = 0;  // a stream buffer for the vertices, where GL has buffers
std::vector<unsigned> gChunkIndices;

void drawMeshBatch(int mesh, int level) {
  std::vector<Instance>& list = gInstances[mesh][level];
  if (list.empty()) return;
  const Mesh& shape = gMeshes[mesh][level];
  const int nv = shape.vertices();
  const int ni = (int)shape.idx.size();
  const int chunk = chunkInstances(shape);
  std::vector<unsigned>& indices = gIndices[mesh][level];
  if (indices.empty() && gFacing == 0) {
    indices.resize((size_t)chunk * ni);
    for (int k = 0; k < chunk; k++)
      for (int i = 0; i < ni; i++) indices[(size_t)k * ni + i] = shape.idx[i] + (unsigned)(k * nv);
  }
  gVertices.resize((size_t)chunk * nv);
  if (gFacing) gChunkIndices.resize((size_t)chunk * ni);
  const float* sp = shape.pos.data();
  const float* sn = shape.nrm.data();
  const unsigned* si = shape.idx.data();
  for (size_t start = 0; start < list.size(); start += chunk) {
    size_t count = list.size() - start < (size_t)chunk ? list.size() - start : (size_t)chunk;
    Vertex* out = gVertices.data();
    unsigned* kept = gChunkIndices.data();
    for (size_t k = 0; k < count; k++) {
      const Instance& in = list[start + k];
      const float* a = in.m;
      // normals go through the inverse transpose of the frame's 3 x 3 part, as GL takes them
      float c00 = a[5] * a[10] - a[6] * a[9], c01 = a[6] * a[8] - a[4] * a[10],
            c02 = a[4] * a[9] - a[5] * a[8];
      float c10 = a[2] * a[9] - a[1] * a[10], c11 = a[0] * a[10] - a[2] * a[8],
            c12 = a[1] * a[8] - a[0] * a[9];
      float c20 = a[1] * a[6] - a[2] * a[5], c21 = a[2] * a[4] - a[0] * a[6],
            c22 = a[0] * a[5] - a[1] * a[4];
      float det = a[0] * c00 + a[1] * c01 + a[2] * c02;
      float k1 = 1.0f / det;
      c00 *= k1; c01 *= k1; c02 *= k1;
      c10 *= k1; c11 *= k1; c12 *= k1;
      c20 *= k1; c21 *= k1; c22 *= k1;
      Vertex* first = out;
      for (int v = 0; v < nv; v++) {
        const float x = sp[3 * v], y = sp[3 * v + 1], z = sp[3 * v + 2];
        const float nx = sn[3 * v], ny = sn[3 * v + 1], nz = sn[3 * v + 2];
        out->p[0] = a[0] * x + a[1] * y + a[2] * z + a[3];
        out->p[1] = a[4] * x + a[5] * y + a[6] * z + a[7];
        out->p[2] = a[8] * x + a[9] * y + a[10] * z + a[11];
        // (A^-1)^T = cofactors / det
        out->n[0] = c00 * nx + c01 * ny + c02 * nz;
        out->n[1] = c10 * nx + c11 * ny + c12 * nz;
        out->n[2] = c20 * nx + c21 * ny + c22 * nz;
        out->rgba = in.rgba;
        out++;
      }
      if (gFacing) {
        const unsigned base = (unsigned)(k * nv);
        for (int t = 0; t < ni; t += 3) {
          const float* p0 = first[si[t]].p;
          const float* p1 = first[si[t + 1]].p;
          const float* p2 = first[si[t + 2]].p;
          float ux = p1[0] - p0[0], uy = p1[1] - p0[1], uz = p1[2] - p0[2];
          float vx = p2[0] - p0[0], vy = p2[1] - p0[1], vz = p2[2] - p0[2];
          float fz = ux * vy - uy * vx;
          float facing;
          if (gFacing == 1) {
            float fx = uy * vz - uz * vy, fy = uz * vx - ux * vz;
            facing = -(fx * p0[0] + fy * p0[1] + fz * p0[2]);
          } else {
            facing = fz;
          }
          if (facing > 0.0f) {
            kept[0] = base + si[t];
            kept[1] = base + si[t + 1];
            kept[2] = base + si[t + 2];
            kept += 3;
          }
        }
      }
    }
    const unsigned* drawIndices = gFacing ? gChunkIndices.data() : indices.data();
    const GLsizei drawCount =
        gFacing ? (GLsizei)(kept - gChunkIndices.data()) : (GLsizei)(count * ni);
    if (drawCount > 0) {
      const char* base = (const char*)gVertices.data();
      if (gBuffer) {
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(count * nv * sizeof(Vertex)), base,
                     GL_STREAM_DRAW);
        base = nullptr;
      }
      glVertexPointer(3, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, p));
      glNormalPointer(GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, n));
      glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), base + offsetof(Vertex, rgba));
      glDrawRangeElements(GL_TRIANGLES, 0, (GLuint)(count * nv - 1), drawCount, GL_UNSIGNED_INT,
                          drawIndices);
      gCounts.calls++;
      gCounts.triangles += drawCount / 3;
    }
  }
  gCounts.shapes[level] += (int)list.size();
}

bool atLeast(const char* version, int wantMajor, int wantMinor) {
  int major = 0, minor = 0;
  if (!version || sscanf(version, "%d.%d", &major, &minor) != 2) return false;
  return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

}  // namespace

const float kNPcubeNormals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0},
                                    {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
const float kNPcubeCorners[6][4][3] = {
    {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
    {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
    {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},
    {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},
    {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}};

int npLodMesh(int geometry, float ratio) {
  switch (geometry) {
    case kNPgeoCube: return kNPmeshCube;
    case kNPgeoSphere: return kNPmeshSphere;
    case kNPgeoCone: return kNPmeshCone;
    case kNPgeoTorus: return (ratio == 0.0f || ratio == 0.1f) ? kNPmeshTorus : -1;
    case kNPgeoOctahedron: return kNPmeshOctahedron;
    case kNPgeoPin: return kNPmeshPin;
    case kNPgeoCylinder: return kNPmeshCylinder;
    default: return -1;
  }
}

void npLodInit(void) {
  for (int mesh = 0; mesh < kNPmeshCount; mesh++)
    for (int l = kNPlodFull; l <= kNPlodCoarsest; l++) {
      Mesh& m = gMeshes[mesh][l];
      if (m.idx.empty()) buildMesh(m, mesh, l);
      gIndices[mesh][l].clear();  // sized by the chunk on first use
    }
  GLuint base = glGenLists(kNPmeshCount * 2);
  for (int mesh = 0; mesh < kNPmeshCount; mesh++)
    for (int l = kNPlodCoarse; l <= kNPlodCoarsest; l++) {
      gLists[mesh][l] = base ? base + mesh * 2 + l - 1 : 0;
      if (!base) continue;
      const Mesh& m = gMeshes[mesh][l];
      glNewList(gLists[mesh][l], GL_COMPILE);
      glBegin(GL_TRIANGLES);
      for (unsigned i : m.idx) {
        glNormal3fv(&m.nrm[3 * i]);
        glVertex3fv(&m.pos[3 * i]);
      }
      glEnd();
      glEndList();
    }
  // vertex arrays with a ranged draw from 1.2, buffers to stream them through from 1.5
  const char* version = (const char*)glGetString(GL_VERSION);
  gAvailable = atLeast(version, 1, 2) && glDrawRangeElements != nullptr;
  gBuffer = 0;  // a buffer of an earlier context is gone with it
  if (gAvailable && atLeast(version, 1, 5) && glGenBuffers && glBufferData && glBindBuffer)
    glGenBuffers(1, &gBuffer);
}

unsigned int npLodList(int mesh, int level) {
  if (mesh < 0 || mesh >= kNPmeshCount || level < kNPlodCoarse || level > kNPlodCoarsest) return 0;
  return gLists[mesh][level];
}

bool npBatchAvailable(void) { return gAvailable; }

void npBatchClear(void) {
  for (int mesh = 0; mesh < kNPmeshCount; mesh++)
    for (int l = kNPlodFull; l <= kNPlodCoarsest; l++) gInstances[mesh][l].clear();
  gPoints.clear();
}

bool npBatchAdd(int mesh, int level, const NPmat& frame, uint32_t rgba) {
  const float* f = frame.m;
  // a flat frame has no inverse for its normals
  float det = f[0] * (f[5] * f[10] - f[9] * f[6]) - f[4] * (f[1] * f[10] - f[9] * f[2]) +
              f[8] * (f[1] * f[6] - f[5] * f[2]);
  if (!(std::fabs(det) > 1e-30f) || !std::isfinite(det)) return false;
  Instance in;
  for (int r = 0; r < 3; r++) {
    in.m[4 * r] = f[r];
    in.m[4 * r + 1] = f[4 + r];
    in.m[4 * r + 2] = f[8 + r];
    in.m[4 * r + 3] = f[12 + r];
  }
  in.rgba = rgba;
  gInstances[mesh][level].push_back(in);
  return true;
}

void npBatchPoint(const float p[3], uint32_t rgba) {
  gPoints.push_back(Point{{p[0], p[1], p[2]}, rgba});
}

void npBatchDraw(const double* p) {
  memset(&gCounts, 0, sizeof gCounts);
  // GL culls the back of each shape after lighting its vertices; dropping those triangles here
  // saves that work, when the culling is the usual one and the projection plain
  GLint front = GL_CCW, face = GL_BACK;
  glGetIntegerv(GL_FRONT_FACE, &front);
  glGetIntegerv(GL_CULL_FACE_MODE, &face);
  gFacing = 0;
  if (glIsEnabled(GL_CULL_FACE) && front == GL_CCW && face == GL_BACK && p && p[0] > 0.0 &&
      p[5] > 0.0 && p[3] == 0.0 && p[7] == 0.0) {
    if (p[11] == -1.0 && p[15] == 0.0) gFacing = 1;
    else if (p[11] == 0.0 && p[15] == 1.0 && p[10] < 0.0) gFacing = 2;
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  if (gBuffer) glBindBuffer(GL_ARRAY_BUFFER, gBuffer);
  for (int mesh = 0; mesh < kNPmeshCount; mesh++)
    for (int level = kNPlodFull; level <= kNPlodCoarsest; level++) drawMeshBatch(mesh, level);
  glDisableClientState(GL_NORMAL_ARRAY);
  if (gBuffer) glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (!gPoints.empty()) {
    glNormal3f(0.0f, 0.0f, 1.0f);  // facing the eye, as the middle of a shape does
    glPointSize(1.0f);
    glVertexPointer(3, GL_FLOAT, sizeof(Point), gPoints.data()->p);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Point), &gPoints.data()->rgba);
    glDrawArrays(GL_POINTS, 0, (GLsizei)gPoints.size());
    gCounts.points = (int)gPoints.size();
    gCounts.calls++;
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

NPbatchCounts npBatchLastCounts(void) { return gCounts; }
