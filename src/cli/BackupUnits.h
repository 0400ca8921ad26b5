#pragma once
#include "cli/CliExit.h"
#include "cli/CliOptions.h"
#include "model/DeviceModel.h"
#include "programs/UnitBackupProcedures.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

class OnlineSession;

// What backup, restore and verify share: the options that name the units and their files, one
// unit's session, the steps shown on the terminal, and the units' results.
namespace BackupUnits {

// The options that name the units, as the usage lines show them.
QString unitsUsage();

// Parsed options shared by the three commands.
struct UnitsOptions {
    CliOptions options;
    QList<int> addresses; // empty with `all`
    bool all = false;
    bool several = false;
    DeviceModel model;
    QString file;
    bool json = false;
    // "-": the backup goes to standard output, or comes from standard input, through this file.
    std::unique_ptr<QTemporaryFile> stdioFile;

    // --address all: the spans searched (every address unless --range narrows it).
    QList<std::pair<int, int>> spans{{1, 255}};

    UnitsOptions(QStringList own, QStringList flags);

    // The configuration --model names, or 0: the unit's own.
    int modelOption() const { return options.isSet(QStringLiteral("model")) ? model.code : 0; }

    bool parse(const QStringList& rest, const QString& usage);
    // For "-": a temporary file stands in for standard input or output. `fromStdin` fills it
    // with standard input. False with the options' error set.
    bool takeStdio(bool fromStdin);
    // The file of one unit: FILE itself for one unit; NAME-ADDR.t16b beside FILE, or in --into
    // DIR, for several.
    QString fileFor(int address) const;
};

// "running settings" for slot 0, else "program N".
QString slotLabel(int slot);

// One unit: port, quick connect, `body`, disconnect.
int withUnit(const UnitsOptions& u, int address, QTextStream& err, const std::function<int(OnlineSession&)>& body);

// The steps of one unit's procedure, one line each on err (none when the progress is quiet).
UnitBackupProcedures::StepReport stepsOn(QTextStream& err, int address);

// The units' results: the worst exit status, and with --json one object per unit.
struct UnitsReport {
    QJsonArray units;
    int status = kExitOk;

    void add(QJsonObject unit, int unitStatus)
    {
        unit.insert(QStringLiteral("ok"), unitStatus == kExitOk);
        units.append(unit);
        status = std::max(status, unitStatus);
    }
    int finish(QTextStream& out, bool json) const;
};

} // namespace BackupUnits
