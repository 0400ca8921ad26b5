#pragma once
#include <QString>
#include <QStringList>

// --trace FILE (or --trace=FILE) and -v / --verbose, accepted anywhere on the command line of an
// online command: every frame sent and every reply received, decoded, as JSON Lines into FILE
// and as lines for a person on stderr.
struct TraceOptions {
    QString path;
    bool verbose = false;

    bool any() const { return verbose || !path.isEmpty(); }
};

// Takes the trace options out of `args`. False with `error` set for --trace without a file.
bool TakeTraceOptions(QStringList& args, TraceOptions& options, QString& error);
