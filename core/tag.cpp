// Placeholder: text tags and the tag store arrive with the scene graph.
#include "core/tag.h"

void npInitTags(NPtags* tags) { (void)tags; }
void npInitTextTag(NPtextTag* tag) { (void)tag; }
