/*
 * Sets the calling thread to time-critical priority; false when the call fails.
 */
#include "platform/ThreadPriority.h"

#include <windows.h>

bool RaiseCurrentThreadPriority()
{
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
}
