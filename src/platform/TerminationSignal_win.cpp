/*
 * Windows form of the termination signal: a console control handler, run on a thread of its own,
 * queues the received emission onto the one registered instance, so its slots run in that
 * instance's thread.
 */
#include "platform/TerminationSignal.h"

#include <QMetaObject>
#include <QPointer>

#include <csignal>
#include <windows.h>

namespace {
// The active instance; the console handler runs on a thread of its own and only posts to it.
QPointer<TerminationSignal> s_instance;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    // Ctrl+C becomes SIGINT; Ctrl+Break and closing the console become SIGTERM.
    const int signalNumber = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    if (TerminationSignal* target = s_instance.data())
        QMetaObject::invokeMethod(
            target, [target, signalNumber] { emit target->received(signalNumber); }, Qt::QueuedConnection);
    return TRUE;
}
} // namespace

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent)
{
    // A second instance installs nothing and leaves the first in place.
    if (s_instance)
        return;
    s_instance = this;
    m_installed = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
}

TerminationSignal::~TerminationSignal()
{
    if (!m_installed)
        return;
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    s_instance = nullptr;
}
