#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// The OSC address space of tolvan16d, read strictly from one UDP datagram (liblo decodes the
// message itself):
//
//   /tolvan16/{unit}/out/{n}/gain f     output n's gain in dB
//   /tolvan16/{unit}/out/{n}/mute i     1 muted, 0 not
//   /tolvan16/{unit}/in/{n}/gain f
//   /tolvan16/{unit}/in/{n}/mute i
//   /tolvan16/{unit}/recall i           recall program 1..16
//   the same without an argument        asks for the current value
//   /tolvan16/subscribe                 the sender gets every change from now on
//   /tolvan16/unsubscribe
//
// A unit is 1..255 and a channel 1..16, written in decimal without sign or leading zero. A mute
// and a recall also take a float holding exactly a whole number (control apps send buttons as
// floats). Anything else (a bundle, a datagram over kMaxDatagram bytes, another path, another
// type or count of arguments, a value that is not finite or not whole) is a problem named in
// words; a gain's range is the server's check, not this one's. Pure functions.
struct OscRequest {
    enum class Kind { OutputGain, OutputMute, InputGain, InputMute, Recall, Subscribe, Unsubscribe };
    Kind kind = Kind::Subscribe;
    int unit = 0;
    int channel = 0;    // gains and mutes
    bool query = false; // no argument
    double db = 0;      // a gain's value
    int number = 0;     // a mute's 0 or 1, a recall's program
};

struct OscParse {
    std::optional<OscRequest> request;
    QString problem; // when there is no request
};

constexpr int kMaxOscDatagram = 1024;

OscParse ParseOscRequest(const QByteArray& datagram);

// The address of a value ("/tolvan16/5/out/3/gain"); kind is not Subscribe or Unsubscribe.
QByteArray OscAddress(OscRequest::Kind kind, int unit, int channel = 0);
// One message with one argument, encoded.
QByteArray OscFloatMessage(const QByteArray& address, float value);
QByteArray OscIntMessage(const QByteArray& address, int value);
// A message without arguments (for tests and clients).
QByteArray OscEmptyMessage(const QByteArray& address);
