// Database state, hosts and connections.
#pragma once

struct NPdata;

void npdbInit(NPdata* data);
void npdbStart(NPdata* data);
void npdbUpdate(NPdata* data);
void npdbClose(NPdata* data);
