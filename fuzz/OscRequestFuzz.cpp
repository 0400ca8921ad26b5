// libFuzzer target: any UDP datagram, read as an OSC request of tolvan16d (liblo decodes the
// message). It must never fail, and whatever it takes must be a request the server can act on:
// a unit and channel in range, a finite gain, a mute 0 or 1, a program 1..16; anything else is
// refused with a reason. What it takes encodes back to the same request.
#include "server/OscMessage.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char*>(data), qsizetype(size));
    const OscParse parse = ParseOscRequest(datagram);
    if (!parse.request) {
        if (parse.problem.isEmpty())
            std::abort();
        return 0;
    }
    const OscRequest& r = *parse.request;
    using K = OscRequest::Kind;
    if (r.kind == K::Subscribe || r.kind == K::Unsubscribe)
        return 0;
    if (r.unit < 1 || r.unit > 255)
        std::abort();
    const bool channelled = r.kind != K::Recall;
    if (channelled && (r.channel < 1 || r.channel > 16))
        std::abort();
    if (r.query)
        return 0;
    switch (r.kind) {
    case K::OutputGain:
    case K::InputGain: {
        if (!std::isfinite(r.db))
            std::abort();
        // The same value, encoded and read again, is the same request.
        const OscParse again = ParseOscRequest(OscFloatMessage(OscAddress(r.kind, r.unit, r.channel), float(r.db)));
        if (!again.request || again.request->db != r.db || again.request->kind != r.kind)
            std::abort();
        break;
    }
    case K::OutputMute:
    case K::InputMute:
        if (r.number != 0 && r.number != 1)
            std::abort();
        break;
    case K::Recall:
        if (r.number < 1 || r.number > 16)
            std::abort();
        break;
    default: break;
    }
    return 0;
}
