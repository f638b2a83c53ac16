// The YUV to RGB conversion: each device's raw UYVY frame is uploaded as half-width BGRA texels
// and drawn through a small shader into a full-size RGB texture bound to a framebuffer.
#include <GL/glew.h>
#include <GL/glx.h>
#include <SDL_stdinc.h>

#include "core/msg.h"
#include "video/capture.h"

unsigned int renderToTex[kNPvideoTextureMax];
unsigned int texVideoYUV[kNPvideoTextureMax];
unsigned int gVideoFbo[kNPvideoDeviceMax];
unsigned int gVideoShader = 0;
unsigned int gVideoVertShader = 0;
unsigned int gVideoFragShader = 0;

const char* const kNPvideoVertexShader =
    "#version 130\n"
    "attribute vec2 pos;\n"
    "attribute vec2 tex;\n"
    "void main(void)\n"
    "{\n"
    "\tgl_Position = vec4(pos.xy, 0.0, 1.0);\n"
    "\tgl_TexCoord[0].xy = tex;\n"
    "}\n";

// Output column c samples at (c + 0.5) / width, so floor(tx * true_width) is c itself: even
// columns take Y0 (green), odd ones Y1 (alpha).
const char* const kNPvideoFragmentShader =
    "#version 130\n"
    "uniform sampler2D UYVYtex;\n"
    "void main(void)\n"
    "{\n"
    "\tfloat tx, ty, Y, Cb, Cr, r, g, b;\n"
    "\ttx = gl_TexCoord[0].x;\n"
    "\tty = gl_TexCoord[0].y;\n"
    "\tint true_width = textureSize(UYVYtex, 0).x * 2;\n"
    "\tif (fract(floor(tx * true_width) / 2.0) > 0.0)\n"
    "\t\tY = texture2D(UYVYtex, vec2(tx,ty)).a;\n"
    "\telse\n"
    "\t\tY = texture2D(UYVYtex, vec2(tx,ty)).g;\n"
    "\tCb = texture2D(UYVYtex, vec2(tx,ty)).b;\n"
    "\tCr = texture2D(UYVYtex, vec2(tx,ty)).r;\n"
    "\tY = (Y * 256.0 - 16.0) / 219.0;\n"
    "\tCb = (Cb * 256.0 - 16.0) / 224.0 - 0.5;\n"
    "\tCr = (Cr * 256.0 - 16.0) / 224.0 - 0.5;\n"
    "\tr = Y + 1.5748 * Cr;\n"
    "\tg = Y - 0.1873 * Cb - 0.4681 * Cr;\n"
    "\tb = Y + 1.8556 * Cb;\n"
    "\tgl_FragColor = vec4(r, g, b, 1.0);\n"
    "}\n";

namespace {

// The full-screen quad, drawn as a four-vertex strip; texture row 0 (the frame's first line)
// lands at the top.
const float kQuadPos[8] = {-1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f};
const float kQuadTex[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

// Errors left by earlier GL work belong to that work, not to the step about to be checked.
void clearGLErrors(void) {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) {
  }
}

void pointQuad(void) {
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, kQuadPos);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8, kQuadTex);
}

GLuint compileShader(GLenum kind, const char* text, const char* failure) {
  GLuint shader = glCreateShader(kind);
  GLint length = (GLint)SDL_strlen(text);
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    npPrintf("%s", failure);
    char log[512] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    if (log[0]) npPrintf("%s\n", log);
  }
  return shader;
}

// GL work needs the window's context on this thread and GLEW's entry points.
bool videoGLReady(void) {
  return glXGetCurrentContext() != nullptr && glCreateShader != nullptr &&
         glGenFramebuffers != nullptr;
}

// What the conversion changes, put back afterwards so the scene pass draws as before.
struct SavedGL {
  GLint program, drawFbo, activeTex, tex, arrayBuffer;
};

void saveGL(SavedGL* s) {
  glGetIntegerv(GL_CURRENT_PROGRAM, &s->program);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s->drawFbo);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &s->activeTex);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &s->tex);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s->arrayBuffer);
  glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // a full-frame pass: nothing of the scene's tests, culling or blending applies
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

void restoreGL(const SavedGL* s) {
  glBindBuffer(GL_ARRAY_BUFFER, (GLuint)s->arrayBuffer);
  glPopClientAttrib();
  glPopAttrib();  // after the scene's framebuffer is bound again, so its draw buffer comes back
  glBindTexture(GL_TEXTURE_2D, (GLuint)s->tex);
  glActiveTexture((GLenum)s->activeTex);
  glUseProgram((GLuint)s->program);
}

}  // namespace

void npInitVideoShader(void) {
  if (gVideoShader) return;  // one program serves every device, for the whole run
  if (!videoGLReady()) {
    npPrintf("video conversion needs the GL window: no shader made\n");
    return;
  }
  gVideoVertShader = compileShader(GL_VERTEX_SHADER, kNPvideoVertexShader,
                                   "Error in vertex shader\n");
  gVideoFragShader = compileShader(GL_FRAGMENT_SHADER, kNPvideoFragmentShader,
                                   "Error in fragment shader\n");

  gVideoShader = glCreateProgram();
  glAttachShader(gVideoShader, gVideoVertShader);
  glAttachShader(gVideoShader, gVideoFragShader);
  glBindAttribLocation(gVideoShader, 0, "pos");
  glBindAttribLocation(gVideoShader, 1, "tex");
  glLinkProgram(gVideoShader);
  glDeleteShader(gVideoVertShader);
  glDeleteShader(gVideoFragShader);

  GLint previous = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  glUseProgram(gVideoShader);
  glUniform1i(glGetUniformLocation(gVideoShader, "UYVYtex"), 0);
  npPrintf("shader: YUV->RGB\n");

  GLint buffer = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, 0);  // the quad lives in the program's memory
  pointQuad();
  glBindBuffer(GL_ARRAY_BUFFER, (GLuint)buffer);
  // the arrays are switched on only while the quad is drawn, so fixed-function drawing that
  // follows never reads them
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(1);
  glUseProgram((GLuint)previous);
}

void npInitVideoTextures(void) {
  npInitVideoShader();
  if (!gVideoShader) return;
  GLint boundTex = 0, boundFbo = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTex);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &boundFbo);

  for (int i = 0; i < gVideoDeviceCount && i < kNPvideoDeviceMax; i++) {
    if (renderToTex[i]) continue;  // made by an earlier start: reused, not made again
    clearGLErrors();
    glGenTextures(1, &renderToTex[i]);
    glBindTexture(GL_TEXTURE_2D, renderToTex[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kNPvideoWidth, kNPvideoHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    glGenTextures(1, &texVideoYUV[i]);
    glBindTexture(GL_TEXTURE_2D, texVideoYUV[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Nearest: a texel is one pixel pair; a filtered sample would blend a neighbour pair's
    // luma and chroma into the column.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kNPvideoYUVWidth, kNPvideoHeight, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) npPrintf("err: 0035 - OpenGL error: %d\n", (int)err);

    clearGLErrors();
    glGenFramebuffers(1, &gVideoFbo[i]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gVideoFbo[i]);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           renderToTex[i], 0);
    const GLenum attachment = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &attachment);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    err = glGetError();
    if (err != GL_NO_ERROR) npPrintf("err: 0034 - OpenGL error: %d\n", (int)err);

    npPrintf("texVideoYUV id: %d\n", (int)texVideoYUV[i]);
    npPrintf("renderToTex id: %d\n", (int)renderToTex[i]);
  }
  glBindTexture(GL_TEXTURE_2D, (GLuint)boundTex);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)boundFbo);
}

int npVideoTextureCount(void) {
  int made = 0;
  for (int i = 0; i < kNPvideoDeviceMax; i++)
    if (renderToTex[i]) made++;
  return made;
}

void npUpdateVideoTextures(void) {
  if (!gVideoShader) return;
  bool saved = false;
  SavedGL state;
  for (int i = 0; i < gVideoDeviceCount && i < kNPvideoDeviceMax; i++) {
    if (!renderToTex[i]) continue;
    DeckLinkInput* callback = &gVideoCallback[i];
    if (!callback->frameBuffer.load(std::memory_order_acquire)) {
      npPrintf(".");  // no frame from this device yet
      continue;
    }
    const unsigned char* frame = callback->takeFrame();
    if (!frame) continue;  // nothing new: the last conversion stands
    if (!saved) {
      saveGL(&state);
      saved = true;
    }

    glBindTexture(GL_TEXTURE_2D, texVideoYUV[i]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kNPvideoYUVWidth, kNPvideoHeight, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, frame);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gVideoFbo[i]);
    glViewport(0, 0, kNPvideoWidth, kNPvideoHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glUseProgram(gVideoShader);
    pointQuad();
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);

    glBindTexture(GL_TEXTURE_2D, renderToTex[i]);
    glGenerateMipmap(GL_TEXTURE_2D);
    glUseProgram(0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  }
  if (saved) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)state.drawFbo);
    restoreGL(&state);
  }
}

void npCloseVideoShader(void) {
  if (gVideoShader && glXGetCurrentContext()) glDeleteProgram(gVideoShader);
  gVideoShader = 0;
}
