// Placeholder: the fixed roots arrive with the scene graph.
#include "core/init.h"

void npInitScene(NPdata* data) { (void)data; }
