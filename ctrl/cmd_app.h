// Application commands 1 to 22 (files, scene slots, screenshots, video, FileViz, GitHub, browser,
// database); 20 is a view command.
#pragma once

struct NPdata;

void npCtrlAppCommand(int code, NPdata* data);

// The open command: the file dialog, then npLoadFileByType of the chosen file.
void npFileOpenDialog(NPdata* data);
