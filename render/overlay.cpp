#include "render/overlay.h"

#include "core/npdata.h"

// Placeholder until the overlay is drawn: the scene pass's text tag list lives one frame.
void npDrawHUD(NPdata* data) { data->io.gl.overlay.tags.textTagCount = 0; }
