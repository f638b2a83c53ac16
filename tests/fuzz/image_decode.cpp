// Image files: whatever a file holds, decoding it ends (the decoder's crash, hang or greed stays
// in its child process) and gives either nothing or pixels within the size asked for.
#include <cstdlib>
#include <string>

#include "core/npdata.h"
#include "fuzz/fuzz_common.h"
#include "render/image_decode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  npFuzzData();
  npSetImageDecodeLimits(256LL << 20, 2, 5);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NPdata* data = npFuzzData();
  std::string path = npFuzzWriteFile("usr/images/input.img", bytes, size);
  NPimagePixels pixels{};
  if (npDecodeImage(path.c_str(), 512, &pixels, data)) {
    npFuzzCheck(pixels.bits && pixels.width > 0 && pixels.height > 0 && pixels.width <= 512 &&
                    pixels.height <= 512 && (pixels.bpp == 24 || pixels.bpp == 32),
                "pixels %dx%d at %d bits", pixels.width, pixels.height, pixels.bpp);
    volatile unsigned char last = pixels.bits[(size_t)pixels.width * pixels.height *
                                                  (pixels.bpp / 8) - 1];
    (void)last;
    free(pixels.bits);
  }
  return 0;
}
