// Placeholders until video capture is built: no devices, no textures.
#include "video/capture.h"

int npInitVideoCapture(void) { return 0; }
void npInitVideoTextures(void) {}
int npVideoTextureCount(void) { return 0; }
void npUpdateVideoTextures(void) {}
