#include "server/ServedUnit.h"

#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/PresetJson.h"
#include "server/UnitLine.h"

#include <cstring>

namespace {

constexpr int kStatusKey = 210;
constexpr int kStatusWaitMs = 300;
constexpr int kStatusQueueMs = 2000;
constexpr int kStatusFrameMs = 40; // 11 bytes at 3 ms and the settling time
constexpr int kStatusPollMs = 5;

// The image the designer would write for `params` with the header (configuration and name) of
// `header`.
MatrixImage rebuilt(const MatrixParameters& params, const MatrixImage& header)
{
    MatrixImage image = BuildMatrixImage(params, DeviceModel::fromCode(header[kImageModelOffset]));
    for (int k : {kImageModelOffset, kImageInputCountOffset, kImageOutputCountOffset})
        image[std::size_t(k)] = header[std::size_t(k)];
    std::memcpy(image.data() + kImageNameOffset, header.data() + kImageNameOffset, kImageNameLength);
    return image;
}

// `image` with the values of `params`: every byte a value stands for is rewritten, the bytes no
// value stands for (markers, unused bytes, as the unit holds them) are kept.
MatrixImage withParameters(const MatrixImage& image, const MatrixParameters& params)
{
    MatrixParameters decoded;
    ApplyMatrixImage(image, decoded);
    const MatrixImage before = rebuilt(decoded, image);
    const MatrixImage after = rebuilt(params, image);
    MatrixImage out = image;
    for (std::size_t k = 0; k < out.size(); ++k)
        if (image[k] == before[k])
            out[k] = after[k];
    return out;
}

} // namespace

ServedUnit::ServedUnit(EventPump& pump, UnitLine& line, int address, int modelCode, QObject* parent)
    : QObject(parent), m_address(address), m_line(line), m_session(pump, line)
{
    line.attach(m_session.link);
    SelectDeviceModel(m_session.store, modelCode);
    PrefillImageBuffers(m_session.store);
    m_image = m_session.store.loadImage;
    m_ports.setOneRunPath(line.portName());
    m_link = std::make_unique<LinkSession>(m_session, m_ports);
    m_link->setAddressBox(address);
    m_memory = std::make_unique<ProgramMemory>(m_session);
    m_link->setSettingsUpload([this] { return m_memory->readUnitSettings(); });
    m_deferred = std::make_unique<DeferredSend>(m_session, DeferredSend::Clocking::Manual);
    m_edits = std::make_unique<MatrixEdits>(m_session, *m_deferred);
    // Queued: the next flush runs after the scheduler has handed over its next frame.
    connect(&line, &UnitLine::frameFinished, this, &ServedUnit::flush, Qt::QueuedConnection);
}

ServedUnit::~ServedUnit() = default;

QJsonObject ServedUnit::settingsJson() const
{
    return PresetJson(m_image);
}

void ServedUnit::takeImageFromConnect()
{
    m_image = m_session.store.loadImage;
}

void ServedUnit::applyChanges(const ParameterChanges& changes)
{
    if (changes.empty())
        return;
    m_edits->take(changes, QString());
    m_image = withParameters(m_image, m_session.store.params);
    flush();
}

void ServedUnit::flush()
{
    // A status read waiting or on the line does not hold changes back.
    if (m_flushing || !m_deferred->stepsPending() || m_line.editFramesQueued() > 0)
        return;
    m_flushing = true;
    m_deferred->flushSteps();
    m_flushing = false;
}

void ServedUnit::dropPendingSends()
{
    m_deferred->clearStepMarks();
}

bool ServedUnit::readStatus()
{
    Session& s = m_session;
    KeyedReply& status = s.reply.KeyedReplies[kStatusKey];
    status.Count = 0;
    s.command.Address = std::uint8_t(m_address);
    s.command.Command = 230;
    s.command.Selector = 100;
    s.command.PayloadLength = 1;
    s.command.Payload[1] = 100;
    s.sendCommand();
    // The poll window opens once the request has left its queue: it waits behind the frame on
    // the line and steps back for changes (LineScheduler), a few hundred milliseconds at most.
    // Polled every 5 ms: a status reply is not waited for by anyone, and an idle server should
    // wake as seldom as it can.
    for (int w = 0; w < kStatusQueueMs && m_line.backgroundWaiting(); w += kStatusPollMs)
        s.pump().wait(kStatusPollMs);
    for (int w = 0; w < kStatusWaitMs + kStatusFrameMs && status.Count != 16; w += kStatusPollMs)
        s.pump().wait(kStatusPollMs);
    // Only this unit's replies reach its session (LineScheduler); LastReplyAddress is no witness,
    // as every edit sent meanwhile clears it.
    const bool answered = status.Count == 16;
    if (answered)
        m_link->applyUnitStatus();
    return answered;
}
