#include "video/capture.h"

void npCloseVideoCapture(void) {
  // filled by the video subsystem
}
