#pragma once
#include "model/MatrixParameters.h"

#include <array>
#include <cstdint>

// The command code under which each DynamicsBlock byte goes to a unit (one byte, Channel = the
// output), with the name a person reads for it.
struct DynamicsCommand {
    std::uint8_t code;
    int field; // DynamicsBlock::Field
    const char* name;
};

inline constexpr std::array<DynamicsCommand, 14> kDynamicsCommands{{
    {28, DynamicsBlock::LimiterSwitch, "limiter switch"},
    {29, DynamicsBlock::LimiterAttack, "limiter attack"},
    {30, DynamicsBlock::LimiterHold, "limiter hold"},
    {31, DynamicsBlock::LimiterRelease, "limiter release"},
    {33, DynamicsBlock::LimiterThreshold, "limiter threshold"},
    {34, DynamicsBlock::CompressorSwitch, "compressor switch"},
    {35, DynamicsBlock::CompressorAttack, "compressor attack"},
    {36, DynamicsBlock::CompressorRelease, "compressor release"},
    {37, DynamicsBlock::CompressorThreshold, "compressor threshold"},
    {38, DynamicsBlock::CompressorRatio, "compressor ratio"},
    {39, DynamicsBlock::CompressorBoost, "compressor boost"},
    {40, DynamicsBlock::GateAttack, "noise-gate attack"},
    {41, DynamicsBlock::GateRelease, "noise-gate release"},
    {42, DynamicsBlock::GateThreshold, "noise-gate threshold"},
}};

// The command code of a field; 0 for none.
constexpr std::uint8_t DynamicsCommandOf(int field)
{
    for (const DynamicsCommand& c : kDynamicsCommands)
        if (c.field == field)
            return c.code;
    return 0;
}

// The entry of a command code; nullptr when the code carries no dynamics byte.
constexpr const DynamicsCommand* DynamicsCommandByCode(int code)
{
    for (const DynamicsCommand& c : kDynamicsCommands)
        if (c.code == code)
            return &c;
    return nullptr;
}
