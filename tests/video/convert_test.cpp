// The YUV to RGB conversion on a real GL context: converted values column by column, texture
// names, the state left behind, repeated starts, and the draw pass showing the frame on the grid.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/gl_fixture.h"
#include "video/capture.h"
#include "video_fake.h"

#include "core/npdata.h"
#include "render/render_fixture.h"
#include "render/texture.h"

namespace {

// The conversion as the shader computes it (BT.709, studio range), clamped to a byte.
QaroPixel npExpectedRGB(int u, int y, int v) {
  // The byte is taken as a fraction of 255 and scaled by 256, so the ends land slightly off: 16
  // gives about 0.0003 and 235 about 1.004.
  double Y = (y / 255.0 * 256.0 - 16.0) / 219.0;
  double Cb = (u / 255.0 * 256.0 - 16.0) / 224.0 - 0.5;
  double Cr = (v / 255.0 * 256.0 - 16.0) / 224.0 - 0.5;
  double rgb[3] = {Y + 1.5748 * Cr, Y - 0.1873 * Cb - 0.4681 * Cr, Y + 1.8556 * Cb};
  unsigned char c[3];
  // Clamping comes before rounding because 1.004 times 255 rounds to 256, which would wrap to 0 in
  // a byte.
  for (int i = 0; i < 3; i++) c[i] = (unsigned char)std::lround(std::clamp(rgb[i], 0.0, 1.0) * 255.0);
  return QaroPixel{c[0], c[1], c[2], 255};
}

// Colours may differ by a few levels to allow for rounding on the GL side, but alpha has to match
// exactly.
bool near(const QaroPixel& a, const QaroPixel& b, int tolerance = 2) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance && a.a == b.a;
}

// A frame whose pixel pairs all differ in both lumas and both chromas, row by row.
struct PairValues {
  // Declared in the byte order of a UYVY pair: both pixels share u and v, and each has its own
  // luma.
  int u, y0, v, y1;
};
PairValues pairAt(int pair, int row) {
  // Each row starts three pairs further on, so a picture that is flipped or off by a line does not
  // match. Pair 0 of row 1 has k = 3 and gives u 37, y0 49, v 55, y1 220. The remainders keep
  // lumas within 16 to 235 and chromas within 16 to 240.
  int k = pair + 3 * row;
  return {16 + (k * 7) % 225, 16 + (k * 11) % 220, 16 + (k * 13) % 225, 235 - (k * 5) % 220};
}
std::vector<unsigned char> npTestVaryingFrame() {
  std::vector<unsigned char> frame(kNPvideoFrameBytes);
  for (int row = 0; row < kNPvideoHeight; row++)
    for (int p = 0; p < kNPvideoYUVWidth; p++) {
      PairValues v = pairAt(p, row);
      // Four bytes hold one pair, that is two pixels, so the row length here is counted in pairs.
      unsigned char* q = &frame[((size_t)row * kNPvideoYUVWidth + p) * 4];
      q[0] = (unsigned char)v.u;
      q[1] = (unsigned char)v.y0;
      q[2] = (unsigned char)v.v;
      q[3] = (unsigned char)v.y1;
    }
  return frame;
}

class VideoGL : public QaroGLTest {
 protected:
  NPoutputCapture* out_ = nullptr;
  void SetUp() override {
    QaroGLTest::SetUp();
    // Created after the base set-up, so the captured text begins with what the test itself causes.
    out_ = new NPoutputCapture();
  }
  void TearDown() override { delete out_; }

  // Starts the fake devices and builds their textures.
  void startVideo() {
    // Capture goes first because the textures are made for the devices it has counted.
    npInitVideoCapture();
    npInitVideoTextures();
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(gVideoShader, 0u);
  }
  // A converted texture, bottom row first.
  static std::vector<QaroPixel> readTexture(GLuint texture) {
    std::vector<QaroPixel> pixels((size_t)kNPvideoWidth * kNPvideoHeight);
    // The caller's binding is saved and put back, so reading a texture does not disturb the state
    // a test is checking.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
    return pixels;
  }
  static QaroPixel at(const std::vector<QaroPixel>& t, int column, int glRow) {
    // GL row 0 is the bottom of the picture, so frame line n is found at row kNPvideoHeight - 1 -
    // n.
    return t[(size_t)glRow * kNPvideoWidth + column];
  }
};

TEST_F(VideoGL, AKnownFrameConvertsColumnByColumnWithEachPixelsOwnLuma) {
  FakeVideoBackend fake(1);
  startVideo();
  std::string made = out_->text();
  EXPECT_EQ(made.find("Error in"), std::string::npos) << made;
  EXPECT_NE(made.find("shader: YUV->RGB\n"), std::string::npos) << made;
  GLint linked = 0;
  glGetProgramiv(gVideoShader, GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE);

  std::vector<unsigned char> frame = npTestVaryingFrame();
  ASSERT_EQ(fake.device(0).deliver(frame.data()), kNPvideoOK);
  npUpdateVideoTextures();
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  std::vector<QaroPixel> t = readTexture(renderToTex[0]);

  // the frame's first line is the picture's top, which GL keeps as its last row
  for (int row : {0, 1, kNPvideoHeight / 2, kNPvideoHeight - 1}) {
    // Mismatches are counted and only the first is described, so a broken conversion gives one
    // readable message per line instead of one per column.
    int wrong = 0;
    std::string first;
    for (int x = 0; x < kNPvideoWidth; x++) {
      PairValues v = pairAt(x / 2, row);
      // Columns 2p and 2p + 1 share the chroma of pair p, and the odd one takes the second luma.
      QaroPixel want = npExpectedRGB(v.u, x % 2 ? v.y1 : v.y0, v.v);
      QaroPixel got = at(t, x, kNPvideoHeight - 1 - row);
      if (!near(got, want)) {
        if (!wrong++) first = "column " + std::to_string(x) + ": got " +
                              ::testing::PrintToString(got) + ", want " +
                              ::testing::PrintToString(want);
      }
    }
    EXPECT_EQ(wrong, 0) << "frame line " << row << ", first: " << first;
  }
}

TEST_F(VideoGL, EvenColumnsTakeTheFirstLumaAndOddColumnsTheSecond) {
  FakeVideoBackend fake(1);
  startVideo();
  std::vector<unsigned char> frame = npTestUniformFrame(128, 16, 128, 235);  // Y0 black, Y1 white
  fake.device(0).deliver(frame.data());
  npUpdateVideoTextures();
  std::vector<QaroPixel> t = readTexture(renderToTex[0]);
  // The first and last columns are included because a sampling position off by a pixel would show
  // at the edges. Chroma 128 converts to about 0.002 rather than 0, which lifts black's blue by
  // about one level, within the tolerance of 3.
  for (int x : {0, 1, 2, 3, kNPvideoWidth - 2, kNPvideoWidth - 1}) {
    QaroPixel want = x % 2 ? QaroPixel{255, 255, 255, 255} : QaroPixel{0, 0, 0, 255};
    EXPECT_TRUE(near(at(t, x, kNPvideoHeight / 2), want, 3))
        << "column " << x << ": " << at(t, x, kNPvideoHeight / 2);
  }
}

TEST_F(VideoGL, TheTextureFollowsEachNewFrameAndKeepsTheLastOne) {
  FakeVideoBackend fake(1);
  startVideo();
  // By the formula these are about (193, 0, 2) and (0, 2, 194), far enough apart that a stale
  // picture cannot pass for the new one.
  const QaroPixel red = npExpectedRGB(109, 51, 212), blue = npExpectedRGB(212, 29, 118);
  std::vector<unsigned char> a = npTestUniformFrame(109, 51, 212, 51);
  std::vector<unsigned char> b = npTestUniformFrame(212, 29, 118, 29);
  fake.device(0).deliver(a.data());
  npUpdateVideoTextures();
  EXPECT_TRUE(near(at(readTexture(renderToTex[0]), 100, 100), red));
  fake.device(0).deliver(b.data());
  npUpdateVideoTextures();
  EXPECT_TRUE(near(at(readTexture(renderToTex[0]), 100, 100), blue));
  npUpdateVideoTextures();  // nothing new: the last conversion stands
  EXPECT_TRUE(near(at(readTexture(renderToTex[0]), 100, 100), blue));
  fake.device(0).deliver(a.data());
  fake.device(0).deliver(b.data());
  fake.device(0).deliver(a.data());
  npUpdateVideoTextures();  // three since the last picture: the newest is shown
  EXPECT_TRUE(near(at(readTexture(renderToTex[0]), 100, 100), red));
}

TEST_F(VideoGL, ADeviceWithoutAFramePrintsADotEachPictureAndItsNeighbourStillConverts) {
  FakeVideoBackend fake(2);
  fake.device(0).failAt = FakeVideoDevice::kEnable;  // counted, never streams
  startVideo();
  // The device that failed to start still has a texture, since textures follow the device count
  // and keep the indices aligned.
  ASSERT_EQ(npVideoTextureCount(), 2);
  std::vector<unsigned char> frame = npTestUniformFrame(212, 29, 118, 29);
  fake.device(1).deliver(frame.data());
  out_->clear();
  for (int i = 0; i < 3; i++) npUpdateVideoTextures();
  // One dot per update comes from device 0. Device 1 has a new frame only for the first update but
  // prints nothing in the other two, because it has had a frame already.
  EXPECT_EQ(out_->text(), "...");
  EXPECT_TRUE(near(at(readTexture(renderToTex[1]), 5, 5), npExpectedRGB(212, 29, 118)));
}

TEST_F(VideoGL, TheConversionLeavesTheScenesGLStateAsItFoundIt) {
  FakeVideoBackend fake(1);
  startVideo();
  GLuint sceneTex = 0;
  glGenTextures(1, &sceneTex);
  glBindTexture(GL_TEXTURE_2D, sceneTex);
  // The viewport, clear colour and enabled tests are set to values other than GL's defaults, so a
  // pass that resets to defaults instead of restoring fails below.
  glViewport(3, 4, 100, 50);
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glEnable(GL_CULL_FACE);  // the quad would be culled if the pass drew with the scene's state
  glEnable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  std::vector<unsigned char> frame = npTestUniformFrame(109, 51, 212, 51);
  fake.device(0).deliver(frame.data());
  npUpdateVideoTextures();

  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  GLint v[4];
  glGetIntegerv(GL_VIEWPORT, v);
  EXPECT_EQ(std::vector<GLint>(v, v + 4), (std::vector<GLint>{3, 4, 100, 50}));
  GLfloat c[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
  EXPECT_EQ(std::vector<GLfloat>(c, c + 4), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE) && glIsEnabled(GL_BLEND) && glIsEnabled(GL_DEPTH_TEST));
  GLint i = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &i);
  EXPECT_EQ(i, (GLint)sceneTex);
  glGetIntegerv(GL_CURRENT_PROGRAM, &i);
  EXPECT_EQ(i, 0);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &i);
  EXPECT_EQ(i, 0);
  // These arrays were off before the update, so the pass must switch off again any it used for its
  // quad.
  for (GLuint a : {0u, 1u}) {
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &i);
    EXPECT_EQ(i, 0) << "attribute array " << a;
  }
  glGetIntegerv(GL_DRAW_BUFFER, &i);
  EXPECT_EQ(i, GL_BACK);
  // Intact state alone would also fit a pass that drew nothing, so the converted colour is checked
  // as well.
  EXPECT_TRUE(near(at(readTexture(renderToTex[0]), 7, 7), npExpectedRGB(109, 51, 212)));
}

TEST_F(VideoGL, CaptureTexturesComeFirstSoTheFirstDevicesFrameIsNameOne) {
  NPtestArgs args;
  NPdata* data = npTestInitData(args);
  FakeVideoBackend fake(1);
  startVideo();
  // The names count up from 1 in a fresh context. The converted texture must be generated before
  // the YUV one, although the YUV line is printed first.
  EXPECT_EQ(renderToTex[0], 1u);
  EXPECT_EQ(texVideoYUV[0], 2u);
  std::string made = out_->text();
  EXPECT_NE(made.find("Video Device: 0 - Input Streaming\nshader: YUV->RGB\ntexVideoYUV id: 2\n"
                      "renderToTex id: 1\n"),
            std::string::npos)
      << made;
  EXPECT_EQ(data->map.roots[2]->texture_id, 1) << "the main grid shows it";
  // Names 1 and 2 belong to the capture, so the first image gets 3.
  EXPECT_EQ(npLoadTexture(QARO_SOURCE_DIR "/usr/images/map00.jpg", data), 3);
}

TEST_F(VideoGL, WithoutDevicesTheFirstImageIsNameOne) {
  NPtestArgs args;
  NPdata* data = npTestInitData(args);
  FakeVideoBackend fake(0);
  startVideo();
  EXPECT_NE(out_->text().find("DeckLink device not found\n"), std::string::npos);
  EXPECT_EQ(npVideoTextureCount(), 0);
  // With no device no texture name is used up, and the image gets the name the converted frame
  // would have had.
  EXPECT_EQ(npLoadTexture(QARO_SOURCE_DIR "/usr/images/map00.jpg", data), 1);
}

TEST_F(VideoGL, StartingAgainMakesNoSecondTexturesFramebuffersOrProgram) {
  FakeVideoBackend fake(1);
  startVideo();
  const GLuint program = gVideoShader, fbo = gVideoFbo[0];
  out_->clear();
  startVideo();
  EXPECT_EQ(out_->text(), "");
  EXPECT_EQ(gVideoShader, program);
  EXPECT_EQ(gVideoFbo[0], fbo);
  EXPECT_EQ(renderToTex[0], 1u);
  EXPECT_EQ(npVideoTextureCount(), 1);
  GLuint next = 0;
  // Asking GL for a fresh name exposes hidden allocations: 1 and 2 are in use, so anything above 3
  // means the second start made more. The framebuffer name below works the same way.
  glGenTextures(1, &next);
  EXPECT_EQ(next, 3u) << "no texture was made by the second start";
  GLuint nextFbo = 0;
  glGenFramebuffers(1, &nextFbo);
  EXPECT_EQ(nextFbo, fbo + 1);
  EXPECT_EQ(fake.device(0).count("enable"), 1);

  // after a close the same names serve the devices of the next start
  npCloseVideoCapture();
  // The close deletes the program, so the next start has to build one again, while texture and
  // framebuffer names come back unchanged.
  EXPECT_FALSE(glIsProgram(program));
  startVideo();
  EXPECT_EQ(renderToTex[0], 1u);
  EXPECT_EQ(gVideoFbo[0], fbo);
}

// The real draw pass: the conversion runs before the scene pass of the same picture.
class VideoScene : public RenderTest {};

TEST_F(VideoScene, TheDrawPassShowsTheNewestFrameOnTheMainGrid) {
  FakeVideoBackend fake(1);
  npInitVideoCapture();
  npInitVideoTextures();
  // The grid must already refer to the converted texture; otherwise the colours below would say
  // nothing about the conversion.
  ASSERT_EQ(data_->map.roots[2]->texture_id, (int)renderToTex[0]);
  lookAt(0, -60, 120, 0, 0, 0);

  const int x = width_ / 2, y = height_ / 2;  // the grid's middle
  struct Shown {
    std::vector<unsigned char> frame;
    // The limits are wide because the pixel comes from the drawn scene, not straight from the
    // texture: it only has to be clearly red or clearly blue.
    bool (*looks)(const QaroPixel&);
  } shown[] = {
      {npTestUniformFrame(109, 51, 212, 51),
       [](const QaroPixel& p) { return p.r > 120 && p.g < 60 && p.b < 60; }},
      {npTestUniformFrame(212, 29, 118, 29),
       [](const QaroPixel& p) { return p.b > 120 && p.r < 60 && p.g < 60; }},
  };
  for (const Shown& s : shown) {
    // Each frame gets exactly one draw, so a conversion that ran after the scene pass would show
    // the previous picture and fail.
    fake.device(0).deliver(s.frame.data());
    drawFrame();  // converts, then draws the grid with the new frame
    QaroPixel p = qaroReadPixel(x, y);
    EXPECT_TRUE(s.looks(p)) << p;
  }
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
