// Video capture: capture devices delivering UYVY frames, converted once per drawn picture to RGB
// textures that nodes show like any other (the first device's is texture name 1). A service:
// calls core and platform.
#pragma once

#include "video/video_types.h"

// Looks for capture devices and starts the new ones and those whose last start failed; devices
// that stream are left as they are. 0, or kNPvideoNoDrivers when no capture driver is installed.
int npInitVideoCapture(void);
// The conversion shader and each device's textures and framebuffer; main thread, GL current.
// Made once: later calls only serve devices that have none yet.
void npInitVideoTextures(void);
// Compiles and links the conversion program (once).
void npInitVideoShader(void);
// Converted-frame textures made so far (one per device that npInitVideoTextures served).
int npVideoTextureCount(void);
// Converts the devices' latest frames; called by every draw pass. Leaves the program,
// framebuffer, texture binding, attribute arrays, viewport and clear colour as it found them.
void npUpdateVideoTextures(void);
// Stops and disables the devices and deletes the conversion program.
void npCloseVideoCapture(void);
// Deletes the conversion program when a GL context is current (after the window has gone there
// is nothing left to delete); the textures and framebuffers live as long as the context.
void npCloseVideoShader(void);

// The backend npInitVideoCapture uses: the one set here, else the one QARO_CAPTURE names
// ("synthetic"; unset, empty or "v4l2": Video4Linux2). NULL goes back to the environment's.
void npVideoSetBackend(const NPvideoBackend* backend);
// The backend of this run (NULL when QARO_CAPTURE names none, after saying so).
const NPvideoBackend* npVideoBackend(void);

// The capture tables (device i uses entry i of each).
extern DeckLinkInput gVideoCallback[kNPvideoCallbackMax];
extern IDeckLinkIterator* gDeckLinkIterator;
extern IDeckLink* gDeckLink[kNPvideoDeckLinkMax];
extern IDeckLinkInput* gVideoInput[kNPvideoInputMax];
extern int gVideoDeviceCount;
extern unsigned int renderToTex[kNPvideoTextureMax];
extern unsigned int texVideoYUV[kNPvideoTextureMax];
extern unsigned int gVideoFbo[kNPvideoDeviceMax];
extern unsigned int gVideoShader;
extern unsigned int gVideoVertShader;
extern unsigned int gVideoFragShader;

// The conversion shader texts.
extern const char* const kNPvideoVertexShader;
extern const char* const kNPvideoFragmentShader;
