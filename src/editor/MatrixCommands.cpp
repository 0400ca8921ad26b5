/*
 * Packs each matrix edit command into the session's shared command record and hands it to
 * sendCommand. Every public sender goes through one private helper, which writes the channel,
 * code, selector, payload length and payload bytes. Level words, delay codes and frequency indices
 * are split into high and low bytes by two helpers.
 */
#include "editor/MatrixCommands.h"

#include "link/Session.h"

namespace {
std::uint8_t high(int value)
{
    // Only the low 16 bits count: 0x12345 gives a high byte of 0x23.
    return std::uint8_t((value & 0xFFFF) / 256);
}
std::uint8_t low(int value)
{
    return std::uint8_t(value & 0xFF);
}
} // namespace

void MatrixCommands::send(std::uint8_t code, int channel, std::uint8_t selector,
                          std::initializer_list<std::uint8_t> payload)
{
    CommandRecord& record = m_session.command;
    // kKeepChannel (-1) leaves whatever channel the previous command wrote; the output copy relies
    // on this.
    if (channel != kKeepChannel)
        record.Channel = std::uint8_t(channel);
    record.Command = code;
    record.Selector = selector;
    record.PayloadLength = std::uint8_t(payload.size());
    // Payload bytes are written from index 1, so Payload[0] is not touched here; PayloadLength
    // counts only the bytes written.
    int i = 1;
    for (std::uint8_t b : payload)
        record.Payload[std::size_t(i++)] = b;
    m_session.sendCommand();
}

void MatrixCommands::SendInputGain(int input, LevelWord word)
{
    send(kInputGain, input, std::uint8_t(input), {high(word), low(word)});
}

void MatrixCommands::SendOutputGain(int output, LevelWord word)
{
    send(kOutputGain, output, std::uint8_t(output), {high(word), low(word)});
}

void MatrixCommands::SendPolarity(int output, std::uint8_t polarity)
{
    send(kPolarity, output, std::uint8_t(output), {polarity});
}

void MatrixCommands::SendDelay(int output, std::uint16_t delayCode)
{
    send(kDelay, output, std::uint8_t(output), {0, high(delayCode), low(delayCode)});
}

void MatrixCommands::SendHighPass(int output, int frequencyIndex, int type)
{
    send(kHighPass, output, std::uint8_t(output), {std::uint8_t(type + 1), high(frequencyIndex), low(frequencyIndex)});
}

void MatrixCommands::SendLowPass(int output, int frequencyIndex, int type)
{
    send(kLowPass, output, std::uint8_t(output), {std::uint8_t(type + 1), high(frequencyIndex), low(frequencyIndex)});
}

void MatrixCommands::SendPeqBand(int output, PeqBand band)
{
    const int index = band.frequency + 35;
    // The band number is multiplied into the upper bits and the type is added below it, and only
    // bit 7 of flags is kept. Example: band 3, type 2, bypass bit set gives 2 + 48 + 128 = 178.
    const auto last = std::uint8_t(band.type + 16 * band.band + (band.flags & 0x80));
    send(kPeqBand, output, std::uint8_t(output),
         {high(index), low(index), high(band.gain), low(band.gain), band.q, last});
}

void MatrixCommands::SendDynamicsByte(int channel, std::uint8_t code, std::uint8_t value)
{
    send(code, channel, std::uint8_t(channel), {value});
}

void MatrixCommands::SendCrosspoint(int output, int input, LevelWord word)
{
    send(kCrosspoint, output, std::uint8_t(input), {high(word), low(word)});
}

void MatrixCommands::SendOutputCopy(int source, int target)
{
    send(kOutputCopy, kKeepChannel, 1, {std::uint8_t(source), std::uint8_t(target)});
}
