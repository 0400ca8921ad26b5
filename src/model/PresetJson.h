#pragma once
#include "model/MatrixImage.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// The decoded content of a preset image as JSON (`tolvan16ctl show`, `apply`, the settings
// report): the header's configuration and name, then all 16 inputs and outputs. Every value
// appears as {"code", "text"}: the code as the image decodes it (a zero crossover type byte gives
// -1) and the text the editor shows for it (after the clamping the editor applies to crossover
// and band values before it shows them). Every gain (inputs, outputs, crosspoints, PEQ bands) also
// carries "db", the number its text shows; levels carry "muted".
//
// Bytes that no value stands for (the program markers, the unused header and block bytes, the
// unused bits of a band's type byte) are listed under "otherBytes" as {"offset": byte}, but only
// where they differ from what a preset written by the designer holds there; a preset the designer
// wrote has no such key. With them, PresetImageFromJson(PresetJson(image)) gives back every byte.
QJsonObject PresetJson(const MatrixImage& image);

// The other way: the image whose PresetJson has these codes. Only the codes are read; the texts
// are for people. The name may be shorter than 12 characters (blanks are added) but not longer,
// and must be Latin-1. False with `error` naming the first missing or unusable member (as a path
// such as "outputs[3].bands[2].gain.code"). `warnings` gets one line per text that does not
// match its code, which is what an edit of the text instead of the code leaves behind.
bool PresetImageFromJson(const QJsonObject& json, MatrixImage& image, QString& error, QStringList* warnings = nullptr);

// ConfigurationText of configuration codes 3..11 ("4*4" .. "16*16"), empty otherwise.
QString ConfigurationCodeText(int code);
// The configuration code 3..11 a person names, as tolvan16ctl's and tolvan16d's --model take it:
// "4x4" .. "16x16" (or with "*" for "x"; any case, blanks around ignored) or the code itself; none
// for anything else.
std::optional<int> ConfigurationCodeFromText(const QString& text);
