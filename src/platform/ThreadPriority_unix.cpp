/*
 * Requests SCHED_FIFO at priority 5; false when the system refuses, such as without the privilege.
 */
#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

bool RaiseCurrentThreadPriority()
{
    sched_param param{};
    param.sched_priority = 5;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}
