/*
 * Turns operator edits into stored codes, undo records and sends. Each public setter checks its
 * channel and runs its store inside recorded(), which reads the listed parameters before and after
 * the store and keeps only those that changed. It then marks a flush counter, sends at once, or
 * both, as the Delivery says. report() passes the surviving changes to the recorder with a merge
 * flag. applyChanges() and take() replay changes through the step sends and then call the
 * followers registered with addFollower().
 */
#include "editor/MatrixEdits.h"

#include "editor/DeferredSend.h"
#include "editor/OutputCopy.h"
#include "link/Session.h"
#include "model/ValueCodes.h"

#include <algorithm>

namespace {

using K = ParameterKind;

ParameterId pid(K kind, int channel, int index = 0)
{
    return ParameterId{kind, std::uint8_t(channel), std::uint8_t(index)};
}

// A gesture continues through values that slide (levels, frequencies, times); a switch (a mute,
// a type, a polarity, a bypass, a block's switch) is a step of its own.
bool slides(ParameterId id)
{
    switch (id.kind) {
    case K::InputMute:
    case K::CrosspointMute:
    case K::OutputMute:
    case K::Polarity:
    case K::HighPassType:
    case K::LowPassType:
    case K::PeqType:
    case K::PeqBypass: return false;
    // Within the dynamics block, only the compressor and limiter switch bytes end a gesture; every
    // other byte slides.
    case K::Dynamics: return id.index != DynamicsBlock::CompressorSwitch && id.index != DynamicsBlock::LimiterSwitch;
    default: return true;
    }
}

// Maps a parameter to the step send that carries it. A level and its mute share one gain command,
// a filter's frequency and type share one filter command, and all five fields of a PEQ band share
// the band command, keyed by band index.
DeferredSend::StepSend stepOf(ParameterId id)
{
    using S = DeferredSend::StepSend;
    auto step = [&](S::Kind kind, int index = 0) { return S{kind, id.channel, std::uint8_t(index)}; };
    switch (id.kind) {
    case K::InputLevel:
    case K::InputMute: return step(S::InputGain);
    case K::CrosspointLevel:
    case K::CrosspointMute: return step(S::Crosspoint, id.index);
    case K::OutputLevel:
    case K::OutputMute: return step(S::OutputGain);
    case K::Polarity: return step(S::Polarity);
    case K::Delay: return step(S::Delay);
    case K::HighPassFrequency:
    case K::HighPassType: return step(S::HighPass);
    case K::LowPassFrequency:
    case K::LowPassType: return step(S::LowPass);
    case K::PeqFrequency:
    case K::PeqGain:
    case K::PeqQ:
    case K::PeqType:
    case K::PeqBypass: return step(S::PeqBand, id.index);
    case K::Dynamics: return step(S::Dynamics, id.index);
    }
    // Reached only when kind holds a value outside the enumerators; it falls back to the input
    // gain step.
    return step(S::InputGain);
}

} // namespace

MatrixParameters& MatrixEdits::params()
{
    return m_session.store.params;
}

template <class Change>
void MatrixEdits::recorded(std::initializer_list<ParameterId> ids, Change&& change)
{
    // Both the level id and the mute id are listed for a single word write, so whichever of the
    // two codes the word changes gets recorded.
    ParameterChanges changes;
    changes.reserve(ids.size());
    for (ParameterId id : ids)
        changes.push_back({id, ReadParameter(params(), id), 0});
    change();
    for (ParameterChange& c : changes)
        c.after = ReadParameter(params(), c.id);
    // Parameters whose code did not change are dropped. If none changed, report() records nothing,
    // so writing the same value again adds no undo step.
    std::erase_if(changes, [](const ParameterChange& c) { return c.before == c.after; });
    report(std::move(changes));
}

void MatrixEdits::report(ParameterChanges changes, QString text)
{
    if (!m_recorder || changes.empty())
        return;
    // The edit merges with the previous one only when every change slides; one mute in the set
    // makes it a step of its own.
    const bool mergeable =
        std::all_of(changes.begin(), changes.end(), [](const ParameterChange& c) { return slides(c.id); });
    if (text.isEmpty()) {
        // One parameter names itself; several of one block (a band, a filter) name the block.
        text = ParameterStepText(changes.front().id, changes.size() == 1);
    }
    m_recorder->recordEdit(std::move(changes), text, mergeable);
}

void MatrixEdits::sendStep(ParameterId id)
{
    m_deferred.markStep(stepOf(id));
}

void MatrixEdits::applyChanges(const ParameterChanges& changes, bool before)
{
    // All codes are written before any step is marked, and followers are called last, so they see
    // the whole set applied.
    for (const ParameterChange& c : changes)
        WriteParameter(params(), c.id, before ? c.before : c.after);
    for (const ParameterChange& c : changes)
        sendStep(c.id);
    for (const auto& follower : m_followers)
        follower(changes);
}

void MatrixEdits::take(const ParameterChanges& changes, const QString& text)
{
    ParameterChanges effective;
    // Each change is rebased on the code now in the model: before becomes the current code, and
    // entries already at their target are skipped. Undoing the recorded step therefore returns to
    // what was really there. The step is recorded as not mergeable.
    for (const ParameterChange& c : changes) {
        const int now = ReadParameter(params(), c.id);
        if (now != c.after)
            effective.push_back({c.id, now, c.after});
    }
    if (effective.empty())
        return;
    applyChanges(effective, false);
    if (m_recorder)
        m_recorder->recordEdit(std::move(effective), text, false);
}

void MatrixEdits::addFollower(std::function<void(const ParameterChanges&)> follower)
{
    m_followers.push_back(std::move(follower));
}

void MatrixEdits::inputGain(int input, LevelWord word)
{
    if (!validChannel(input))
        return;
    recorded({pid(K::InputLevel, input), pid(K::InputMute, input)},
             [&] { params().inputGain[std::size_t(input)] = word; });
    // inputGain has no Delivery parameter; it always marks the input's counter.
    m_deferred.mark(DeferredSend::inputGainCounter(input));
}

void MatrixEdits::crosspoint(int output, int input, LevelWord word, Delivery delivery)
{
    if (!validChannel(input) || !validChannel(output))
        return;
    recorded({pid(K::CrosspointLevel, output, input), pid(K::CrosspointMute, output, input)},
             [&] { params().crosspoint[std::size_t(output)][std::size_t(input)] = word; });
    if (sendsNow(delivery))
        m_deferred.commands().SendCrosspoint(output, input, word);
    // The crosspoint counter is chosen by input, not by output.
    if (marks(delivery))
        m_deferred.mark(DeferredSend::crosspointCounter(input));
}

void MatrixEdits::outputGain(int output, LevelWord word, Delivery delivery)
{
    if (!validChannel(output))
        return;
    recorded({pid(K::OutputLevel, output), pid(K::OutputMute, output)},
             [&] { params().outputGain[std::size_t(output)] = word; });
    if (sendsNow(delivery))
        m_deferred.commands().SendOutputGain(output, word);
    if (marks(delivery))
        m_deferred.mark(DeferredSend::outputGainCounter(output));
}

void MatrixEdits::polarity(int output, std::uint8_t polarity, Delivery delivery)
{
    if (!validChannel(output))
        return;
    recorded({pid(K::Polarity, output)}, [&] { params().polarity[std::size_t(output)] = polarity; });
    if (marks(delivery))
        m_deferred.mark(DeferredSend::polarityCounter(output));
    if (sendsNow(delivery))
        m_deferred.commands().SendPolarity(output, polarity);
}

void MatrixEdits::delay(int output, int delayCode)
{
    if (!validChannel(output))
        return;
    recorded({pid(K::Delay, output)},
             [&] { params().delay[std::size_t(output)] = std::uint16_t(std::clamp(delayCode, 0, kDelayCodeMax)); });
    m_deferred.mark(DeferredSend::delayCounter(output));
}

void MatrixEdits::dynamicsByte(int channel, int field, std::uint8_t value)
{
    const int counter = DeferredSend::dynamicsCounter(field);
    // A field that has no counter (dynamicsCounter returns 0) is ignored before the channel is
    // tested; nothing is stored or recorded.
    if (counter == 0 || !validChannel(channel))
        return;
    recorded({pid(K::Dynamics, channel, field)}, [&] { params().dynamics[std::size_t(channel)][field] = value; });
    m_deferred.mark(counter);
}

void MatrixEdits::peqBand(int output, int band, const PeqBand& value, Delivery delivery)
{
    if (band < 1 || band > 5 || !validChannel(output))
        return;
    PeqBand stored = value;
    // The band number inside value is overwritten with the slot, so the stored record and the
    // command byte built from band.band name the band being written.
    stored.band = std::uint8_t(band);
    recorded({pid(K::PeqFrequency, output, band), pid(K::PeqGain, output, band), pid(K::PeqQ, output, band),
              pid(K::PeqType, output, band), pid(K::PeqBypass, output, band)},
             [&] { params().peq[std::size_t(output)][std::size_t(band)] = stored; });
    // currentBand is updated for every Delivery, StoredOnly included.
    m_deferred.selection().currentBand = band;
    if (sendsNow(delivery))
        m_deferred.commands().SendPeqBand(output, stored);
    if (marks(delivery))
        m_deferred.markPeqBand();
}

void MatrixEdits::highPass(int output, int frequencyIndex, int type)
{
    if (!validChannel(output))
        return;
    // Frequency and type are stored together as one recorded change and marked on the shared
    // high-pass counter.
    recorded({pid(K::HighPassFrequency, output), pid(K::HighPassType, output)}, [&] {
        CrossoverSettings& x = params().crossover[std::size_t(output)];
        x.highPassFrequency = frequencyIndex;
        x.highPassType = type;
    });
    m_deferred.markHighPass();
}

void MatrixEdits::lowPass(int output, int frequencyIndex, int type)
{
    if (!validChannel(output))
        return;
    recorded({pid(K::LowPassFrequency, output), pid(K::LowPassType, output)}, [&] {
        CrossoverSettings& x = params().crossover[std::size_t(output)];
        x.lowPassFrequency = frequencyIndex;
        x.lowPassType = type;
    });
    m_deferred.markLowPass();
}

bool MatrixEdits::outputCopy(int source, int target, const std::function<void(int)>& progress)
{
    OutputCopy copy(m_session, m_deferred.commands());
    // A full copy of the parameters is taken first, because the copy rewrites the target and the
    // mutes of all outputs outside recorded().
    const MatrixParameters before = params();
    // The diff below runs whether or not the procedure completed, so whatever changed before an
    // abort is still reported.
    const bool done = m_session.runProcedure([&] { copy.run(source, target, progress); });
    // The copy changes the target and mutes every output: one step over whatever it changed.
    ParameterChanges changes;
    // Every parameter of 16 inputs by 16 outputs is compared, and the differences become one step
    // with its own text. Changed mutes make that step not mergeable.
    for (ParameterId id : ListParameters(16, 16)) {
        const int was = ReadParameter(before, id);
        const int now = ReadParameter(params(), id);
        if (was != now)
            changes.push_back({id, was, now});
    }
    report(std::move(changes), QStringLiteral("Output copy from output %1 to output %2").arg(source).arg(target));
    return done;
}
