#pragma once

// The processor share of the calling thread against the program's other threads.
namespace ThreadPriority {

// Lowers the calling thread below the window thread, for background work (decoding pictures)
// that should give way to painting and input on a busy machine rather than take turns with them:
// it still runs whenever a core is free. Best effort: where the system refuses, nothing changes.
void lowerCurrentThread();

} // namespace ThreadPriority
