// Video capture: a service that turns capture frames into textures. Calls core and platform.
#pragma once

void npCloseVideoCapture(void);

// Starts the capture devices; 0, or kNPvideoNoDrivers when no capture driver is installed.
int npInitVideoCapture(void);
// The conversion shader and each device's textures and framebuffer; main thread, GL current.
void npInitVideoTextures(void);
// Converted-frame textures made so far (one per device that npInitVideoTextures served).
int npVideoTextureCount(void);
// Converts the devices' latest frames; called by every draw pass.
void npUpdateVideoTextures(void);
