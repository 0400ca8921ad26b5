/*
 * Takes the trace options out of the argument list wherever they stand, fills `options`, and keeps
 * every other argument in its order for the command's own parser. A missing or empty file name
 * stops it with `error` set and `args` left as they were.
 */
#include "cli/CliTrace.h"

bool TakeTraceOptions(QStringList& args, TraceOptions& options, QString& error)
{
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("-v") || a == QLatin1String("--verbose")) {
            options.verbose = true;
        } else if (a == QLatin1String("--trace")) {
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty()) {
                error = QStringLiteral("--trace needs a file");
                return false;
            }
            options.path = args.at(++i);
        } else if (a.startsWith(QLatin1String("--trace="))) {
            // "--trace=" is eight characters, so mid(8) is the file name after the equals sign;
            // "--trace=" alone leaves it empty and is refused below.
            options.path = a.mid(8);
            if (options.path.isEmpty()) {
                error = QStringLiteral("--trace needs a file");
                return false;
            }
        } else {
            rest << a;
        }
    }
    args = rest;
    return true;
}
