// The overlay pass: text tags, the Select tool's region, the frame rate, the console and the
// HUD items, drawn flat in screen space after the scene.
#pragma once

struct NPdata;

void npDrawHUD(NPdata* data);
