/*
 * Reads a whole unit into a UnitBackup and compares a unit with one, using the same readNames,
 * readImage and compareWithUnit that the restore uses. Both procedures read the sixteen names
 * first, so that only slots the unit reports in use are read whole. Comparisons look only at the
 * first comparedBytes() bytes of each image. Every procedure sets the session's progress back to 0
 * before it returns.
 */
#include "programs/UnitBackupProcedures.h"

#include "link/Session.h"
#include "model/MatrixImageCodec.h"
#include "programs/ProgramName.h"
#include "programs/ProgramsLogging.h"

#include <QCoreApplication>
#include <algorithm>
#include <numeric>

QString UnitBackupProcedures::nameOf(const ProgramNameResult& r)
{
    return ProgramName::fromImageBytes(r.name);
}

void UnitBackupProcedures::tell(const StepReport& step, const QString& text)
{
    // `step` may be an empty std::function, and calling an empty one throws
    // std::bad_function_call.
    if (step)
        step(text);
}

QString UnitBackupProcedures::resultText(Result result)
{
    switch (result) {
    case Result::Equal: return QStringLiteral("equal");
    case Result::Differs: return QStringLiteral("differs");
    case Result::Failed: return QStringLiteral("failed");
    case Result::Kept: return QStringLiteral("kept, not in the backup");
    case Result::PutBack: return QStringLiteral("put back");
    // Falls through to the return below, which also covers any value outside the enum.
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
    // Progress climbs by 6 for each slot, from 6 at slot 1 to 96 at slot 16.
    for (int p = 1; p <= UnitBackup::kSlots; ++p) {
        m_session.setProgress(6 * p);
        names[std::size_t(p)] = m_memory.readProgramName(p);
    }
    m_session.setProgress(0);
    return names;
}

bool UnitBackupProcedures::readImage(int program, MatrixImage& image)
{
    // The image is changed only when every chunk arrived; it starts from DefaultMatrixImage, so
    // bytes past the chunks hold the defaults.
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

    // The names come first, so empty or silent slots are never read whole.
    const auto names = readNames(step);
    tell(step, QStringLiteral("reading the running settings"));
    // Program 0 is the running settings; a failure here does not stop the backup but leaves
    // complete() false.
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
            // The stored name is taken from the image just read, not from the name answer.
            slot.name = ProgramName::fromImageBytes(slot.image.data());
        } else {
            slot.state = UnitBackup::SlotState::NotRead;
        }
    }
    m_session.setProgress(0);
    return b;
}

bool UnitBackupProcedures::sameAsStored(const MatrixImage& a, const MatrixImage& b) const
{
    const int n = comparedBytes();
    // Both images must have at least comparedBytes() bytes.
    return std::equal(a.begin(), a.begin() + n, b.begin());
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
    // Only the running settings' read-back is kept, for runningReadBack().
    if (program == 0)
        m_runningReadBack = got;
    const int n = comparedBytes();
    const auto mismatch = std::mismatch(expected.begin(), expected.begin() + n, got.begin());
    if (mismatch.first == expected.begin() + n) {
        r.result = Result::Equal;
        return r;
    }
    const int at = int(mismatch.first - expected.begin());
    // Counts every differing byte. For example, a mismatch at bytes 5 and 9 gives "2 byte(s)
    // differ, the first at byte 5".
    const int count = int(std::inner_product(expected.begin(), expected.begin() + n, got.begin(), 0, std::plus<>(),
                                             [](std::uint8_t a, std::uint8_t b) { return a != b ? 1 : 0; }));
    r.result = Result::Differs;
    r.detail = QStringLiteral("%1 byte(s) differ, the first at byte %2").arg(count).arg(at);
    return r;
}

QList<UnitBackupProcedures::SlotResult>
UnitBackupProcedures::verify(const UnitBackup& backup, const RestoreOptions& options, const StepReport& step)
{
    QList<SlotResult> results;
    if (backup.runningRead && (options.programs.isEmpty() || options.running)) {
        tell(step, QStringLiteral("reading the running settings"));
        results << compareWithUnit(0, backup.running);
    }
    const auto names = readNames(step);
    for (int p = 1; p <= UnitBackup::kSlots; ++p) {
        const UnitBackup::Slot& slot = backup.programSlots[std::size_t(p)];
        const ProgramNameResult& n = names[std::size_t(p)];
        // When `programs` is given, any slot not listed is skipped, including slots that are empty
        // in the backup.
        if (slot.state == UnitBackup::SlotState::NotRead ||
            (!options.programs.isEmpty() && !options.programs.contains(p)))
            continue;
        if (!n.answered) {
            results << SlotResult{p, Result::Failed, QStringLiteral("could not be read")};
            continue;
        }
        if (slot.state == UnitBackup::SlotState::Empty) {
            if (!n.inUse)
                results << SlotResult{p, Result::Equal, {}};
            else if (options.exact)
                results << SlotResult{
                    p, Result::Differs,
                    QStringLiteral("empty in the backup, \"%1\" on the unit").arg(nameOf(n).trimmed())};
            else
                results << SlotResult{p, Result::Kept, QStringLiteral("\"%1\" on the unit").arg(nameOf(n).trimmed())};
            continue;
        }
        // In use in the backup but empty on the unit is a difference found without reading the
        // image.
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
