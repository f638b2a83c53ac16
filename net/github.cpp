#include "net/github.h"

void npGithubInit(NPgithub* github, NPdata* data) {
  (void)github;
  (void)data;
  // filled by the net subsystem
}

void npGithubUpdate(NPdata* data) {
  (void)data;
  // filled by the net subsystem
}
