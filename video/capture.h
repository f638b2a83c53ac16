// Video capture.
#pragma once

void npCloseVideoCapture(void);
