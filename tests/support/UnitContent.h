#pragma once
// Distinct unit contents for backup tests: program images with names and a running image whose
// outputs are not muted (so that a restore through a recall must put the output gains back).
#include "model/DeviceModel.h"
#include "model/MatrixImage.h"
#include "programs/ProgramName.h"
#include "sim/UnitImage.h"
#include "sim/VirtualUnit.h"

#include <QString>

namespace UnitContent {

// The plain default of `model` with every input gain, crosspoint of output 1 and output gain
// word set from `seed` (outputs unmuted).
inline MatrixImage varied(const DeviceModel& model, int seed)
{
    MatrixImage im = UnitImage::plainDefault(model);
    auto setWord = [&](int at, int value) {
        im[std::size_t(at)] = std::uint8_t((value >> 8) & 0xFF);
        im[std::size_t(at + 1)] = std::uint8_t(value & 0xFF);
    };
    for (int i = 1; i <= model.inputs; ++i) {
        setWord(UnitImage::inputGain(i), 0x0200 + (seed * 7 + i) % 400);
        setWord(UnitImage::crosspoint(1, i), 0x0200 + (seed * 11 + i) % 300);
    }
    for (int o = 1; o <= model.outputs; ++o)
        setWord(UnitImage::outputBlock(o) + UnitImage::kOutputGain, 0x0200 + (seed * 13 + o) % 450);
    return im;
}

// A stored program: varied content under `name`, with the present marker.
inline MatrixImage program(const DeviceModel& model, int seed, const QString& name)
{
    MatrixImage im = varied(model, seed);
    ProgramName::applyTo(im, name);
    return im;
}

// Programs `inUse` stored under "Prog N", running settings varied by `runningSeed`.
inline void fill(VirtualUnit& u, const DeviceModel& model, std::initializer_list<int> inUse, int runningSeed)
{
    for (int p : inUse) {
        u.program(p).image = program(model, p, QStringLiteral("Prog %1").arg(p));
        u.program(p).present = true;
    }
    u.running() = varied(model, runningSeed);
}

} // namespace UnitContent
