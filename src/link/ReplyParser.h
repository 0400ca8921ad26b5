#pragma once
#include "link/ReplyRecord.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// Finds replies (marker F5 FA F7, header, 16 data bytes, end byte) in the received byte stream and
// files them into a ReplyRecord. A byte-by-byte state machine over absolute stream positions, so
// a reply may be split over chunks anywhere. Never waits, never fails; GUI thread only.
class ReplyParser {
public:
    static constexpr int kWorkingBuffer = 500;

    explicit ReplyParser(ReplyRecord& record) : m_record(record) {}

    // Parses one received chunk of any size (larger chunks go through in working-buffer passes).
    void parse(const std::uint8_t* bytes, std::size_t length);

    // Called for every reply once its key byte is filed: LastReplyAddress, ReplyTag and ReplyKey
    // then describe that reply. For a procedure that must judge every reply that came, not only
    // the latest one (a later reply overwrites the fields). Returns the listener it replaces.
    using ReplyListener = std::function<void(const ReplyRecord&)>;
    ReplyListener setReplyListener(ReplyListener listener)
    {
        std::swap(listener, m_listener);
        return listener;
    }

    std::int64_t streamPosition() const { return m_streamPosition; }
    bool inReply() const { return m_inReply == 100; }
    void reset();

private:
    void parsePass(const std::uint8_t* bytes, int length);

    ReplyRecord& m_record;
    std::int64_t m_streamPosition = 0;
    // Stream positions of the last bytes 245, 250 and 247: the reply marker F5 FA F7 is found when
    // they stand one after another.
    std::int64_t m_firstMarkAt = 0;
    std::int64_t m_secondMarkAt = 0;
    std::int64_t m_thirdMarkAt = 0;
    std::int32_t m_replyIndex = 0;
    std::int32_t m_inReply = 0;
    std::uint8_t m_work[kWorkingBuffer];
    ReplyListener m_listener;
};
