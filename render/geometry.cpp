/*
 * Compiles each geometry number into a display list and draws a node's shape from those lists,
 * with its line width, texture and detail level. npInitGLPrimitive must run first, with GL
 * current: it sets gGeoListBase and then has the coarser versions made. The drawing functions work
 * in the model-view matrix the caller has set and restore it afterwards. npGeoDrawn, npGeoCentring
 * and npGeoBound answer which list is drawn, how far it is shifted and how much room it takes, so
 * they must agree with the lists compiled here.
 */
#include "render/geometry.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cmath>

#include "core/msg.h"
#include "render/batch.h"
#include "render/texture.h"

// List g is gGeoListBase + g; 0 means no lists were made, and callGeoList then draws nothing.
unsigned int gGeoListBase = 0;

namespace {

// Six faces with outward normals; every face carries the whole texture.
void drawTexturedCube(void) {
  static const float tex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const float h = kNPcubeHalf;
  glBegin(GL_QUADS);
  for (int f = 0; f < 6; f++) {
    glNormal3fv(kNPcubeNormals[f]);
    for (int c = 0; c < 4; c++) {
      glTexCoord2fv(tex[c]);
      const float* p = kNPcubeCorners[f][c];
      glVertex3f(p[0] * h, p[1] * h, p[2] * h);
    }
  }
  glEnd();
}

// The half turn about z moves the texture's seam to the opposite side. The 24 slices and 12 stacks
// match the full sphere mesh in the batches, so change both together.
void drawQuadricSphere(GLUquadric* q, bool wire) {
  gluQuadricDrawStyle(q, wire ? GLU_LINE : GLU_FILL);
  gluQuadricNormals(q, wire ? GLU_FLAT : GLU_SMOOTH);
  gluQuadricTexture(q, GL_TRUE);
  glPushMatrix();
  glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
  gluSphere(q, 1.0, 24, 12);
  glPopMatrix();
}

void drawQuadricCylinder(GLUquadric* q, bool wire) {
  gluQuadricDrawStyle(q, wire ? GLU_LINE : GLU_FILL);
  gluQuadricNormals(q, GLU_SMOOTH);
  gluQuadricTexture(q, GL_TRUE);
  glPushMatrix();
  glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
  gluCylinder(q, 1.0, 1.0, 2.0, 24, 1);
  if (!wire) {
    glPushMatrix();
    glRotatef(180.0f, 1.0f, 0.0f, 0.0f);  // the bottom cap faces -z
    gluDisk(q, 0.0, 1.0, 24, 1);
    glPopMatrix();
    // The inner pop has undone the flip, so this moves up to z 2, where the disk's own +z normal
    // already faces outwards.
    glTranslatef(0.0f, 0.0f, 2.0f);
    gluDisk(q, 0.0, 1.0, 24, 1);
  }
  glPopMatrix();
}

// A cone of base radius 0.5 and height 5 with its tip at the origin, and a ball on its base.
void drawPin(bool wire) {
  glPushMatrix();
  glTranslatef(0.0f, 0.0f, 5.0f);
  glPushMatrix();
  // GLUT puts the cone's base at z 0 and its tip at z 5. The half turn takes the tip to -5 and the
  // translation above brings it to 0, with the base at 5.
  glRotatef(180.0f, 1.0f, 0.0f, 0.0f);
  if (wire)
    glutWireCone(0.5, 5.0, 10, 1);
  else
    glutSolidCone(0.5, 5.0, 10, 1);
  glPopMatrix();
  if (wire)
    glutWireSphere(0.5, 10, 10);
  else
    glutSolidSphere(0.5, 10, 10);
  glPopMatrix();
}

void compileGeometry(int g, GLUquadric* q) {
  switch (g) {
    case kNPgeoCubeWire: glutWireCube(1.4142); break;
    case kNPgeoCube: drawTexturedCube(); break;
    case kNPgeoSphereWire: drawQuadricSphere(q, true); break;
    case kNPgeoSphere: drawQuadricSphere(q, false); break;
    case kNPgeoConeWire: glutWireCone(1.0, 2.0, 24, 1); break;
    case kNPgeoCone: glutSolidCone(1.0, 2.0, 24, 1); break;
    case kNPgeoTorusWire: glutWireTorus(0.15, 1.5, 7, 16); break;
    case kNPgeoTorus: glutSolidTorus(0.15, 1.5, 7, 16); break;
    case kNPgeoDodecahedronWire:
    case kNPgeoDodecahedron:
      // The scale is part of the list, so it is undone after the shape or it would carry over to
      // whatever the caller draws next.
      glScalef(0.6f, 0.6f, 0.6f);
      if (g == kNPgeoDodecahedronWire)
        glutWireDodecahedron();
      else
        glutSolidDodecahedron();
      glScalef(1.666667f, 1.666667f, 1.666667f);
      break;
    case kNPgeoOctahedronWire: glutWireOctahedron(); break;
    case kNPgeoOctahedron: glutSolidOctahedron(); break;
    case kNPgeoTetrahedronWire: glutWireTetrahedron(); break;
    case kNPgeoTetrahedron: glutSolidTetrahedron(); break;
    case kNPgeoIcosahedronWire: glutWireIcosahedron(); break;
    case kNPgeoIcosahedron: glutSolidIcosahedron(); break;
    case kNPgeoPin: drawPin(false); break;
    case kNPgeoPinWire: drawPin(true); break;
    case kNPgeoCylinderWire: drawQuadricCylinder(q, true); break;
    case kNPgeoCylinder: drawQuadricCylinder(q, false); break;
    default: break;
  }
}

// Calls list g when it is one of ours; anything else draws nothing.
inline void callGeoList(int g) {
  if (gGeoListBase == 0 || g < 0 || g >= kNPgeoListMax) return;
  glCallList(gGeoListBase + g);
}

// The list torus is the one for a ratio of 0.1 (tube 0.15); 0 means the same.
inline bool isListTorusRatio(float ratio) { return ratio == 0.0f || ratio == 0.1f; }

}  // namespace

unsigned int npNewGeoLists(void) {
  GLuint base = glGenLists(kNPgeoListMax);
  if (base == 0) {
    npPostMsg("err 4488 - glGenLists() failed", kNPmsgErr, nullptr);
    return 0;
  }
  GLUquadric* q = gluNewQuadric();
  for (int g = 0; g < kNPgeoCount; g++) {
    glNewList(base + g, GL_COMPILE);
    // Without a quadric the spheres and the numbers from kNPgeoCylinderWire up get empty lists, so
    // calling them draws nothing; the GLUT shapes and the cube are still compiled.
    if (q || (g != kNPgeoSphereWire && g != kNPgeoSphere && g < kNPgeoCylinderWire))
      compileGeometry(g, q);
    glEndList();
  }
  if (q) gluDeleteQuadric(q);
  return base;
}

void npInitGLPrimitive(void) {
  gGeoListBase = npNewGeoLists();
  npLodInit();
}

bool npNodeTextured(const NPnode* node) {
  return npIsTextureName(node->texture_id);
}

// The widest line is asked of GL on the first call and kept, so that call needs a current context.
// With a limit of 10, a width of 25 becomes 10; zero, negative and NaN widths become 1, as GL
// rejects a width of zero or less.
void npLineWidth(float width) {
  static float widest = 0.0f;
  if (widest < 1.0f) {
    GLfloat range[2] = {1.0f, 1.0f};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
    widest = range[1] >= 1.0f ? range[1] : 1.0f;
  }
  glLineWidth(width > 0.0f ? (width < widest ? width : widest) : 1.0f);
}

// Leaves GL_TEXTURE_2D enabled when it binds a texture; the caller turns it off after drawing. A
// pick binds none, since a texture would change the id colours.
void npSetNodeTexture(NPnode* node, NPdata* data) {
  if (data->io.gl.pickPass || !npNodeTextured(node)) return;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, node->texture_id);
  int g = node->geometry;
  if (g == kNPgeoCube || g == kNPgeoSphere || g == kNPgeoCylinder) {
    // these carry their own texture coordinates
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    return;
  }
  static const GLfloat planeS[4] = {1, 0, 0, 0};
  static const GLfloat planeT[4] = {0, 1, 0, 0};
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // The other shapes take s from x and t from y in their own coordinates, so the image repeats
  // once per unit: x 1.25 samples s 0.25.
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
  glTexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// Up to the icosahedron, and for the cylinder, a wire shape has an even number and its solid twin
// the next odd one, so 4 becomes 5. The pin's pair is the other way round and is handled first.
int npGeoDrawn(int geometry, bool pick) {
  int g = geometry;
  if (pick) {
    // a wire shape is picked by its solid twin, so the whole shape is pickable
    if (g == kNPgeoPinWire)
      g = kNPgeoPin;
    else if ((g <= kNPgeoIcosahedronWire || g == kNPgeoCylinderWire) && (g % 2) == 0)
      g = g + 1;
  }
  return g;
}

// Cones and cylinders are built from z 0 to 2, so a shift of -1 centres them on the node. A pin
// under the pin topology keeps its tip at the node's origin instead.
float npGeoCentring(int geometry, int topo) {
  switch (geometry) {
    case kNPgeoConeWire:
    case kNPgeoCone:
    case kNPgeoCylinderWire:
    case kNPgeoCylinder:
      return -1.0f;
    case kNPgeoPin:
    case kNPgeoPinWire:
      return topo != kNPtopoPin ? -1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

// The bounding sphere is in the list's own coordinates, before the npGeoCentring shift. On false
// the radius may not have been set, so the result must be checked first.
bool npGeoBound(int geometry, float ratio, float centre[3], float* radius) {
  centre[0] = centre[1] = centre[2] = 0.0f;
  switch (geometry) {
    case kNPgeoCubeWire:
    case kNPgeoCube: *radius = 1.2248f; return true;  // corners at 0.707107
    case kNPgeoSphereWire:
    case kNPgeoSphere:
    case kNPgeoOctahedronWire:
    case kNPgeoOctahedron:
    case kNPgeoTetrahedronWire:
    case kNPgeoTetrahedron:
    case kNPgeoIcosahedronWire:
    case kNPgeoIcosahedron: *radius = 1.0f; return true;
    case kNPgeoDodecahedronWire:
    case kNPgeoDodecahedron: *radius = 1.04f; return true;  // sqrt(3) scaled by 0.6
    case kNPgeoConeWire:
    case kNPgeoCone:
    case kNPgeoCylinderWire:
    case kNPgeoCylinder:
      centre[2] = 1.0f;
      *radius = 1.4143f;
      return true;
    case kNPgeoTorusWire:
    case kNPgeoTorus: {
      // A ratio of 0.4 gives a tube of 0.6 and a radius of 2.1; thinner tubes than the list's
      // still get 1.65. The wire torus comes from its list whatever the ratio, and an infinite
      // ratio returns false.
      float tube = geometry == kNPgeoTorus && !isListTorusRatio(ratio) ? std::fabs(ratio) * 1.5f
                                                                       : 0.15f;
      *radius = 1.5f + (tube > 0.15f ? tube : 0.15f);
      return std::isfinite(*radius);
    }
    case kNPgeoPin:
    case kNPgeoPinWire:  // tip at the origin, ball of radius 0.5 at z 5
      // The pin reaches from z 0 to 5.5 with a radius of at most 0.5, so the sphere is centred
      // halfway and its radius is sqrt(2.75 * 2.75 + 0.5 * 0.5).
      centre[2] = 2.75f;
      *radius = 2.7951f;
      return true;
    default:
      return false;  // no list, nothing drawn
  }
}

void npDrawNodeGeometryLevel(NPnode* node, int level, NPdata* data) {
  int g = node->geometry;
  if (g < 0 || g >= kNPgeoListMax) return;

  glPushMatrix();
  npLineWidth(node->line_width);
  npSetNodeTexture(node, data);
  const bool textured = !data->io.gl.pickPass && npNodeTextured(node);

  if (g == kNPgeoTorus) {
    const bool listRatio = isListTorusRatio(node->ratio);
    // Coarse lists carry no texture coordinates, but a torus has its own generated from position,
    // so it may use them even when textured. A level past the coarsest is drawn as the coarsest.
    unsigned coarse = level > kNPlodFull ? npLodList(kNPmeshTorus, level > kNPlodCoarsest
                                                                       ? kNPlodCoarsest : level)
                                         : 0;
    if (listRatio && coarse)
      glCallList(coarse);
    else if (listRatio)
      callGeoList(kNPgeoTorus);
    else if (level == kNPlodFull)
      glutSolidTorus(node->ratio * 1.5, 1.5, 7, 16);
    else if (level == kNPlodCoarse)
      glutSolidTorus(node->ratio * 1.5, 1.5, 5, 12);
    else
      glutSolidTorus(node->ratio * 1.5, 1.5, 3, 6);
  } else {
    float z = npGeoCentring(g, node->topo);
    if (z != 0.0f) glTranslatef(0.0f, 0.0f, z);
    g = npGeoDrawn(g, data->io.gl.pickPass != 0);
    unsigned coarse = 0;
    // A textured cube, sphere or cylinder needs the coordinates in its full list, so textured
    // shapes stay at full detail here. When npLodList returns 0 the full list is drawn as well.
    if (level > kNPlodFull && !textured) {
      const int coarsest = level > kNPlodCoarsest ? kNPlodCoarsest : level;
      coarse = npLodList(npLodMesh(g, node->ratio), coarsest);
    }
    if (coarse)
      glCallList(coarse);
    else
      callGeoList(g);
  }

  if (textured) glDisable(GL_TEXTURE_2D);
  glLineWidth(1.0f);
  glPopMatrix();
}

void npDrawNodeGeometry(NPnode* node, NPdata* data) {
  npDrawNodeGeometryLevel(node, kNPlodFull, data);
}

void npDrawTorusRing(int geometry, float ratio) {
  if (geometry < 0 || geometry >= kNPgeoListMax) return;
  glPushMatrix();
  if (geometry == kNPgeoTorusWire && !isListTorusRatio(ratio))
    glutWireTorus(ratio * 1.5, 1.5, 7, 16);
  else
    callGeoList(geometry);
  glPopMatrix();
}
