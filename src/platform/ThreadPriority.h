#pragma once

// Asks the system to run the calling thread ahead of ordinary work (a real-time policy where the
// system offers one). Best effort: without the privilege the thread keeps its normal priority and
// false is returned. One implementation per platform, chosen by the build.
bool RaiseCurrentThreadPriority();
