/*
 * Provides the memory tests with a rig and data helpers. MemoryRig puts a virtual unit at address
 * 1 online and wires ProgramMemory, a scripted view and scripted prompts into one MemoryOperations
 * on the session the rig provides. Tests seed the unit's programs with store(), choose a slot
 * through run(), and check files and images with the free helpers.
 */
#pragma once
// The memory window's operations on a virtual clock against a virtual unit at address 1: the rig
// and what the memory tests build their programs and files with.
#include "support/FileSizeLimit.h"
#include "support/NamedPipe.h"
#include "support/ScriptedPrompts.h"
#include "support/VirtualRig.h"

#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "programs/MemoryOperations.h"
#include "programs/ProgramMemory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline constexpr int kRead = 204, kWrite = 205, kCommit = 206, kRecall = 202, kDelete = 203;
using Op = MemoryOperations::Operation;
using Answer = OperatorPrompts::Answer;
using Icon = OperatorPrompts::Icon;

inline const QString kInUse = QStringLiteral("[\u221A]");
inline const QString kStored = QStringLiteral("[\u25BD]");

// Each byte is seed + 7·i plus one per 256-byte block, truncated to 8 bits, so repeated blocks
// differ: with seed 0, byte 1 is 7 and byte 256 is 1793 mod 256 = 1.
inline MatrixImage pattern(std::uint8_t seed)
{
    MatrixImage im{};
    for (std::size_t i = 0; i < im.size(); ++i)
        im[i] = std::uint8_t(seed + i * 7 + (i >> 8));
    return im;
}

// The first 12 characters of `name` (its terminator excluded) overwrite the start of the pattern,
// and byte 12 is set to 128.
inline MatrixImage namedProgram(std::uint8_t seed, const char (&name)[13])
{
    MatrixImage im = pattern(seed);
    std::copy_n(name, 12, im.begin());
    im[12] = 128;
    return im;
}

inline QByteArray bytesOf(const MatrixImage& im, int n = kMatrixImageSize)
{
    return QByteArray(reinterpret_cast<const char*>(im.data()), n);
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_ in a void helper returns only from this helper, not from the calling test.
inline void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline MatrixImage imageOfParams(const MatrixParameters& params, const DeviceModel& model)
{
    return BuildMatrixImage(params, model);
}

// memory, view and prompts are declared before ops, so they exist when ops is built with
// references to them.
struct MemoryRig : VirtualRig {
    ProgramMemory memory{session};
    ScriptedMemoryView view;
    ScriptedPrompts prompts;
    MemoryOperations ops{session, memory, view, prompts};
    QTemporaryDir dir;

    // The silent fault is set on the unit before online(1) is called.
    explicit MemoryRig(int modelCode = 11, bool silent = false) : VirtualRig(modelCode)
    {
        unit(1, modelCode).faults().silent = silent;
        online(1);
    }
    VirtualUnit& u() { return *sim.unit(1); }
    void store(int p, const MatrixImage& im)
    {
        u().program(p).image = im;
        u().program(p).present = true;
    }
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The slot goes into the view that ops was built with, before the operation runs.
    bool run(Op op, int selected)
    {
        view.selected = selected;
        return ops.run(op);
    }
    MatrixImage params() const { return imageOfParams(session.store.params, session.store.model); }
};
