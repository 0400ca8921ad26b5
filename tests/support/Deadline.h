#pragma once
// How long a test over a real line (a pty, a process) waits for something that must happen. A
// healthy run never comes near it, so a loaded machine makes such a test slower, never red.
// Waits that show that something does NOT happen stay short: they can only fail on a real fault.
constexpr int kDeadlineMs = 10000;
