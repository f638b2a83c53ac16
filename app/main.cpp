#include <GL/freeglut.h>

#include "app/init.h"
#include "core/npdata.h"
#include "app/frame.h"
#include "video/capture.h"

int main(int argc, char** argv) {
  NPdata* data = npInitData(argc, argv);
  npInitSubsystems(data);

  gCtrlInitialized = 1;  // commands run from here on

  npInitGlut(data);
  if (data->io.gl.windowID) glutMainLoop();

  // only reached when the main loop returns
  npCloseData(data);
  npCloseVideoCapture();
  return 0;
}
