#pragma once
#include "model/MatrixImage.h"

#include <QStringList>

// The values of a preset image that no designer or unit writes: a configuration code outside
// 3..11 (or channel counts that do not belong to it), a name with characters outside printable
// ASCII, and every parameter code outside its range (level codes 200..660, PEQ gain 480..720,
// crossover and band indices past their scales, a delay above 1365.0 ms, polarity and switch
// bytes other than 0x00 and 0x80, dynamics codes past their tables). One line per value, in the
// order PresetJson lists them, naming the value by its path there: "outputs[3].bands[2].gain: code 900 is
// outside 480..720". Empty for a sound preset.
QStringList PresetImageProblems(const MatrixImage& image);
