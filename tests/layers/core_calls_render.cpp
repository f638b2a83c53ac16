// A call from the scene model into the draw pass, declared by hand past the layers.
void npBatchClear(void);

void npLayerProbeCoreCallsRender(void) { npBatchClear(); }
