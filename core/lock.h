// The scene lock: the main thread holds it for each frame's updates and draw and for each input
// callback; a load thread holds it while it adds a block of rows and for its end-of-load sync.
// Recursive, so a command handler that already holds it may call code that takes it again.
#pragma once

void npSceneLock(void);
void npSceneUnlock(void);

// Holds the scene lock for the life of a scope.
struct NPsceneGuard {
  NPsceneGuard() { npSceneLock(); }
  ~NPsceneGuard() { npSceneUnlock(); }
  NPsceneGuard(const NPsceneGuard&) = delete;
  NPsceneGuard& operator=(const NPsceneGuard&) = delete;
};
