// Screenshots and scene thumbnails: the frame that has a capture pending draws through here.
#pragma once

// Performs the pending capture (gData's screenGrab) in place of the frame's draw pass: a
// time-stamped JPEG of the window in the image folder (1), or a 480 x 270 TIFF thumbnail at
// screenGrabName (2) drawn without the console and HUD texts. Clears the request.
void npScreenGrab(void);
// Writes the framebuffer area (0, 0, width, height) of the back buffer to path: TIFF with alpha,
// JPEG without. 0 on success, -1 when the pixel buffer cannot be allocated, -2 when the file
// cannot be written.
int npSaveScreenImage(const char* path, int alpha);
