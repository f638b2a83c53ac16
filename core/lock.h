// The scene lock: the main thread holds it for each frame's updates and draw and for each input
// callback; a load thread holds it while it links in what it has parsed and for its end-of-load
// sync. Recursive, so a command handler that already holds it may call code that takes it again.
// Threads get it in the order they asked, so a loader that waits is let in after the frame under
// way, before the next one.
#pragma once

void npSceneLock(void);
void npSceneUnlock(void);
// Takes the lock only when no other thread holds it or waits for it; true when taken.
bool npSceneTryLock(void);

// Holds the scene lock for the life of a scope.
struct NPsceneGuard {
  NPsceneGuard() { npSceneLock(); }
  ~NPsceneGuard() { npSceneUnlock(); }
  NPsceneGuard(const NPsceneGuard&) = delete;
  NPsceneGuard& operator=(const NPsceneGuard&) = delete;
};
