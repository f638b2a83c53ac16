// What the input subsystem hands from other threads to the main thread, and the per-frame drain.
// Input is a front end: keys, the mouse, picks and HUD clicks become commands (ctrl) or act on
// the scene through core and render; while the console is open keys go to the console.
#pragma once

struct NPdata;

// Runs, on the main thread at the start of a frame (scene lock held): the key releases held back
// to tell a held key's repeat from a real release, the pointer moves other threads posted (the
// OSC pad), and a tool text asked for by a load thread. Returns how many pointer moves ran.
int npInputDrain(NPdata* data);
