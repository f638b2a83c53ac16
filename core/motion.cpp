#include "core/motion.h"

void npUpdateMap(NPdata* data) {
  (void)data;
  // filled with the per-frame node motion
}
