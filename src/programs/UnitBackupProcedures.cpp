#include "programs/UnitBackupProcedures.h"

#include "link/Session.h"
#include "model/MatrixImageCodec.h"
#include "programs/ProgramName.h"
#include "programs/ProgramsLogging.h"

#include <QCoreApplication>
#include <algorithm>
#include <map>
#include <numeric>
#include <optional>

namespace {

constexpr std::uint8_t kOutputGainCommand = 22;
constexpr int kOutputGainSends = 3;

QString nameOf(const ProgramNameResult& r)
{
    return ProgramName::fromImageBytes(r.name);
}

void tell(const UnitBackupProcedures::StepReport& step, const QString& text)
{
    if (step)
        step(text);
}

} // namespace

QString UnitBackupProcedures::resultText(Result result)
{
    switch (result) {
    case Result::Equal: return QStringLiteral("equal");
    case Result::Differs: return QStringLiteral("differs");
    case Result::Failed: return QStringLiteral("failed");
    case Result::NotWritten: break;
    }
    return QStringLiteral("not written");
}

int UnitBackupProcedures::comparedBytes() const
{
    // What a unit holds of an image: its chunks; a 4*4 unit's bytes beyond are the fixed prefill.
    return 16 * m_memory.chunkCount();
}

std::array<ProgramNameResult, UnitBackup::kSlots + 1> UnitBackupProcedures::readNames(const StepReport& step)
{
    std::array<ProgramNameResult, UnitBackup::kSlots + 1> names{};
    tell(step, QStringLiteral("reading the names of programs 1..16"));
    for (int p = 1; p <= UnitBackup::kSlots; ++p) {
        m_session.setProgress(6 * p);
        names[std::size_t(p)] = m_memory.readProgramName(p);
    }
    m_session.setProgress(0);
    return names;
}

bool UnitBackupProcedures::readImage(int program, MatrixImage& image)
{
    m_memory.readProgram(program);
    if (!m_memory.readComplete())
        return false;
    image = DefaultMatrixImage();
    m_memory.copyChunksInto(image);
    return true;
}

bool UnitBackupProcedures::writeImage(int program, const MatrixImage& image)
{
    m_session.store.stagingImage = image;
    return m_memory.writeProgram(program);
}

UnitBackup UnitBackupProcedures::backup(const StepReport& step)
{
    UnitBackup b;
    b.model = m_session.store.model;
    b.address = m_session.command.Address;
    b.date = QDateTime::currentDateTimeUtc();
    b.toolVersion = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();

    const auto names = readNames(step);
    tell(step, QStringLiteral("reading the running settings"));
    b.runningRead = readImage(0, b.running);
    if (!b.runningRead)
        qCInfo(lcPrograms) << "backup: the running settings could not be read";
    for (int p = 1; p <= UnitBackup::kSlots; ++p) {
        const ProgramNameResult& n = names[std::size_t(p)];
        UnitBackup::Slot& slot = b.programSlots[std::size_t(p)];
        if (!n.answered) {
            slot.state = UnitBackup::SlotState::NotRead;
            continue;
        }
        if (!n.inUse) {
            slot.state = UnitBackup::SlotState::Empty;
            continue;
        }
        tell(step, QStringLiteral("reading program %1 (%2)").arg(p).arg(nameOf(n).trimmed()));
        if (readImage(p, slot.image)) {
            slot.state = UnitBackup::SlotState::InUse;
            slot.name = ProgramName::fromImageBytes(slot.image.data());
        } else {
            slot.state = UnitBackup::SlotState::NotRead;
        }
    }
    m_session.setProgress(0);
    return b;
}

QList<int> UnitBackupProcedures::slotsToRestore(const UnitBackup& backup, const RestoreOptions& options, QString* error)
{
    if (options.programs.isEmpty())
        return backup.slotsInUse();
    QList<int> slotList;
    for (int p : options.programs) {
        if (p < 1 || p > UnitBackup::kSlots ||
            backup.programSlots[std::size_t(p)].state != UnitBackup::SlotState::InUse) {
            if (error)
                *error = QStringLiteral("program %1 is not in use in the backup").arg(p);
            return {};
        }
        if (!slotList.contains(p))
            slotList << p;
    }
    std::sort(slotList.begin(), slotList.end());
    return slotList;
}

QList<UnitBackupProcedures::PlannedSlot>
UnitBackupProcedures::plan(const UnitBackup& backup, const RestoreOptions& options,
                           const std::array<ProgramNameResult, UnitBackup::kSlots + 1>& names)
{
    QList<PlannedSlot> out;
    for (int p : slotsToRestore(backup, options, nullptr)) {
        const ProgramNameResult& n = names[std::size_t(p)];
        PlannedSlot planned;
        planned.slot = p;
        planned.answered = n.answered;
        planned.inUseOnUnit = n.inUse;
        planned.unitName = n.inUse ? nameOf(n) : QString();
        planned.backupName = backup.programSlots[std::size_t(p)].name;
        out << planned;
    }
    return out;
}

void UnitBackupProcedures::sendOutputGains(const MatrixImage& image)
{
    MatrixParameters params;
    ApplyMatrixImage(image, params);
    Session& s = m_session;
    for (int o = 1; o <= s.store.model.outputs; ++o) {
        const LevelWord word = params.outputGain[std::size_t(o)];
        for (int attempt = 0; attempt < kOutputGainSends; ++attempt) {
            s.reply.LastReplyAddress = 0;
            s.command.Command = kOutputGainCommand;
            s.command.Selector = std::uint8_t(o);
            s.command.Channel = std::uint8_t(o);
            s.command.PayloadLength = 2;
            s.command.Payload[1] = std::uint8_t(word >> 8);
            s.command.Payload[2] = std::uint8_t(word & 0xFF);
            s.sendCommand();
            for (int w = 0; w < 20 && s.reply.LastReplyAddress == 0; ++w)
                s.pump().wait(10);
            if (s.reply.LastReplyAddress == s.command.Address)
                break;
        }
    }
}

UnitBackupProcedures::SlotResult UnitBackupProcedures::compareWithUnit(int program, const MatrixImage& expected)
{
    SlotResult r;
    r.slot = program;
    MatrixImage got{};
    if (!readImage(program, got)) {
        r.result = Result::Failed;
        r.detail = QStringLiteral("could not be read back");
        return r;
    }
    const int n = comparedBytes();
    const auto mismatch = std::mismatch(expected.begin(), expected.begin() + n, got.begin());
    if (mismatch.first == expected.begin() + n) {
        r.result = Result::Equal;
        return r;
    }
    const int at = int(mismatch.first - expected.begin());
    const int count = int(std::inner_product(expected.begin(), expected.begin() + n, got.begin(), 0, std::plus<>(),
                                             [](std::uint8_t a, std::uint8_t b) { return a != b ? 1 : 0; }));
    r.result = Result::Differs;
    r.detail = QStringLiteral("%1 byte(s) differ, the first at byte %2").arg(count).arg(at);
    return r;
}

QList<UnitBackupProcedures::SlotResult>
UnitBackupProcedures::restore(const UnitBackup& backup, const RestoreOptions& options, const StepReport& step)
{
    const QList<int> slotList = slotsToRestore(backup, options, nullptr);
    QList<SlotResult> results;
    const bool running = options.running && backup.runningRead;
    if (running)
        results << SlotResult{0, Result::NotWritten, {}};
    for (int p : slotList)
        results << SlotResult{p, Result::NotWritten, {}};
    auto resultOf = [&](int slot) -> SlotResult& {
        for (SlotResult& r : results)
            if (r.slot == slot)
                return r;
        results << SlotResult{slot, Result::NotWritten, {}};
        return results.back();
    };

    if (running) {
        const auto names = readNames(step);
        // The running settings travel through a slot, which afterwards holds what it should: a
        // slot being restored anyway holds its backed-up program; an empty slot is emptied again;
        // with every slot in use and none being restored, slot 1 gets its own program back.
        int vehicle = 0;
        bool emptyAfterwards = false;
        std::optional<MatrixImage> keep;
        if (!slotList.isEmpty()) {
            vehicle = slotList.front();
        } else {
            for (int p = 1; p <= UnitBackup::kSlots && vehicle == 0; ++p)
                if (names[std::size_t(p)].answered && !names[std::size_t(p)].inUse) {
                    vehicle = p;
                    emptyAfterwards = true;
                }
            if (vehicle == 0) {
                vehicle = 1;
                MatrixImage own{};
                tell(step, QStringLiteral("reading program 1 to keep it"));
                if (!readImage(1, own)) {
                    SlotResult& r = resultOf(0);
                    r.result = Result::Failed;
                    r.detail = QStringLiteral("program 1, which would carry them, could not be read to keep it");
                    return results;
                }
                keep = own;
            }
        }
        tell(step, QStringLiteral("writing the running settings through program %1").arg(vehicle));
        SlotResult& r = resultOf(0);
        if (!writeImage(vehicle, backup.running)) {
            r.result = Result::Failed;
            r.detail = QStringLiteral("program %1 was not acknowledged; nothing was committed").arg(vehicle);
        } else {
            m_session.pump().wait(600);
            if (!m_memory.recallProgram(vehicle)) {
                r.result = Result::Failed;
                r.detail = QStringLiteral("the recall of program %1 was not answered").arg(vehicle);
            } else {
                // A recalled program starts with its outputs muted.
                sendOutputGains(backup.running);
                tell(step, QStringLiteral("reading the running settings back"));
                r = compareWithUnit(0, backup.running);
            }
        }
        if (emptyAfterwards) {
            tell(step, QStringLiteral("emptying program %1 again").arg(vehicle));
            m_memory.deleteWithRetry(vehicle);
        } else if (keep) {
            tell(step, QStringLiteral("putting program 1 back"));
            if (writeImage(1, *keep)) {
                tell(step, QStringLiteral("reading program 1 back"));
                resultOf(1) = compareWithUnit(1, *keep);
            } else {
                SlotResult& k = resultOf(1);
                k.result = Result::Failed;
                k.detail = QStringLiteral("the unit's own program 1 could not be written back");
            }
        }
    }

    for (int p : slotList) {
        tell(step,
             QStringLiteral("writing program %1 (%2)").arg(p).arg(backup.programSlots[std::size_t(p)].name.trimmed()));
        // Each slot is read back at once, so that a unit that stops answering later leaves the
        // slots already done verified.
        if (writeImage(p, backup.programSlots[std::size_t(p)].image)) {
            tell(step, QStringLiteral("reading program %1 back").arg(p));
            resultOf(p) = compareWithUnit(p, backup.programSlots[std::size_t(p)].image);
        } else {
            SlotResult& r = resultOf(p);
            r.result = Result::Failed;
            r.detail = QStringLiteral("not acknowledged; nothing was committed");
        }
    }

    m_session.setProgress(0);
    return results;
}

QList<UnitBackupProcedures::SlotResult> UnitBackupProcedures::verify(const UnitBackup& backup, const StepReport& step)
{
    QList<SlotResult> results;
    if (backup.runningRead) {
        tell(step, QStringLiteral("reading the running settings"));
        results << compareWithUnit(0, backup.running);
    }
    const auto names = readNames(step);
    for (int p = 1; p <= UnitBackup::kSlots; ++p) {
        const UnitBackup::Slot& slot = backup.programSlots[std::size_t(p)];
        const ProgramNameResult& n = names[std::size_t(p)];
        if (slot.state == UnitBackup::SlotState::NotRead)
            continue;
        if (!n.answered) {
            results << SlotResult{p, Result::Failed, QStringLiteral("could not be read")};
            continue;
        }
        if (slot.state == UnitBackup::SlotState::Empty) {
            if (n.inUse)
                results << SlotResult{
                    p, Result::Differs,
                    QStringLiteral("empty in the backup, \"%1\" on the unit").arg(nameOf(n).trimmed())};
            else
                results << SlotResult{p, Result::Equal, {}};
            continue;
        }
        if (!n.inUse) {
            results << SlotResult{p, Result::Differs,
                                  QStringLiteral("\"%1\" in the backup, empty on the unit").arg(slot.name.trimmed())};
            continue;
        }
        tell(step, QStringLiteral("reading program %1 (%2)").arg(p).arg(slot.name.trimmed()));
        results << compareWithUnit(p, slot.image);
    }
    m_session.setProgress(0);
    return results;
}
