// The GitHub issue fetch.
#pragma once

struct NPdata;
struct NPgithub;

void npGithubInit(NPgithub* github, NPdata* data);
void npGithubUpdate(NPdata* data);
