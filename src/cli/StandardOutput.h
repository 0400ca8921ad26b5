#pragma once
#include <QString>
#include <QTextStream>

// tolvan16ctl's standard output, which carries a command's results: a result that did not arrive
// whole is a failure like any other.
//
// - A standard stream that is closed when the program starts is opened onto /dev/null the other
//   way round (standard output for reading), so that no file the program opens takes its number
//   and a write to it fails instead of landing in that file.
// - A reader that went away (a pipe into `head`) does not end the program in the middle of a
//   command: SIGPIPE is noted, not obeyed, and the write fails with EPIPE. A command that talks to
//   a unit so still ends with its disconnect; the program then exits with 141, as a shell expects
//   of a program whose reader went away.
// - At exit the buffered text is flushed and standard output closed, both checked: a full disk,
//   /dev/full or a closed standard output is exit status 1 with one line on stderr.
namespace StandardOutput {

inline constexpr int kExitBrokenPipe = 128 + 13;

// Called first thing in main().
void prepare();
// Whether a write to standard output has failed so far (the reader went away, the disk is full):
// a command that prints as it goes may stop there.
bool broken(QTextStream& out);
// For a command that wrote to standard output itself and reported the failure: the exit does
// not report it again.
void failureReported();
// Flushes `out` and standard output, closes it and returns the exit status: `status`, or 1 (141
// when the reader went away) when standard output failed, which is said on `err` once.
int finish(QTextStream& out, QTextStream& err, int status);

} // namespace StandardOutput
