// The capture layer put back as a fresh process has it (the GL side needs GLX's headers, which
// do not mix with the test framework's).
#include <GL/glew.h>
#include <GL/glx.h>
#include <stdlib.h>
#include <string.h>

#include "app/init.h"
#include "core/npdata.h"
#include "render/texture.h"
#include "video/capture.h"
#include "video_fake.h"

void npTestResetVideo() {
  npCloseVideoCapture();  // stops every capture thread first
  if (gData) npCloseData(gData);  // the state record an earlier case started
  npVideoSetBackend(nullptr);
  for (DeckLinkInput& callback : gVideoCallback) {
    callback.takeFrame();  // a frame nobody took would be the next case's first
    // the buffers stay the callback's own; its next frame publishes them again
    callback.frameBuffer.store(nullptr);
    callback.frameCount.store(0);
  }
  // The test window's context lives for the whole process: free every name the earlier cases
  // made there, so texture names start at 1 again as in a fresh process.
  if (glXGetCurrentContext() && glDeleteFramebuffers) {
    for (GLuint name = 1; name <= 4096; name++) {
      glDeleteTextures(1, &name);
      if (name <= 256) glDeleteFramebuffers(1, &name);
    }
  }
  npForgetTextureNames();
  memset(renderToTex, 0, sizeof renderToTex);
  memset(texVideoYUV, 0, sizeof texVideoYUV);
  memset(gVideoFbo, 0, sizeof gVideoFbo);
}


namespace {
// Freed names come back lowest first, as a new context hands them out (Mesa's driconf option,
// read when the test window's context is made).
struct ReuseGLNames {
  ReuseGLNames() { setenv("force_gl_names_reuse", "true", 0); }
} gReuseGLNames;
}  // namespace
