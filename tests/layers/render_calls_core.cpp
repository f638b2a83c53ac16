// A call downward, from the draw pass into the scene model's tags, and one into the C library.
#include <cstring>

struct NPtags;
void npInitTags(NPtags* tags);

size_t npLayerProbeRenderCallsCore(NPtags* tags, const char* text) {
  npInitTags(tags);
  return strlen(text);
}
