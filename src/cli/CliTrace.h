#pragma once
#include <QString>

// --trace FILE and -v / --verbose, accepted anywhere on the command line: every frame sent and
// every reply received, decoded, as JSON Lines into FILE and as lines for a person on stderr.
// FILE "-" is standard output, for the commands that print nothing else there.
struct TraceOptions {
    QString path;
    bool verbose = false;

    bool any() const { return verbose || !path.isEmpty(); }
    bool toStdout() const { return path == QLatin1String("-"); }
};
