/*
 * Defines the program's shared globals; gData starts null and is null again after npCloseData.
 */
#include "core/npdata.h"

NPdata* gData = nullptr;
unsigned char gCtrlInitialized = 0;
int gLastNodeID = 0;
