// A service using a sibling service it may not call, declared by hand.
int npFormatInt(char* buffer, int value);

int npLayerProbeVideoReadsFiles(char* buffer) { return npFormatInt(buffer, 7); }
