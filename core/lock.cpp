#include "core/lock.h"

#include <mutex>

// Kept outside NPdata so the record stays plain data.
static std::recursive_mutex gSceneMutex;

void npSceneLock(void) { gSceneMutex.lock(); }
void npSceneUnlock(void) { gSceneMutex.unlock(); }
