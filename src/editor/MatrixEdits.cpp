#include "editor/MatrixEdits.h"

#include "editor/DeferredSend.h"
#include "editor/OutputCopy.h"
#include "link/Session.h"
#include "model/ValueCodes.h"

#include <algorithm>

MatrixParameters& MatrixEdits::params()
{
    return m_session.store.params;
}

void MatrixEdits::inputGain(int input, LevelWord word)
{
    if (!validChannel(input))
        return;
    params().inputGain[std::size_t(input)] = word;
    m_deferred.mark(DeferredSend::inputGainCounter(input));
}

void MatrixEdits::crosspoint(int output, int input, LevelWord word, Delivery delivery)
{
    if (!validChannel(input) || !validChannel(output))
        return;
    params().crosspoint[std::size_t(output)][std::size_t(input)] = word;
    if (sendsNow(delivery))
        m_deferred.commands().SendCrosspoint(output, input, word);
    if (marks(delivery))
        m_deferred.mark(DeferredSend::crosspointCounter(input));
}

void MatrixEdits::outputGain(int output, LevelWord word, Delivery delivery)
{
    if (!validChannel(output))
        return;
    params().outputGain[std::size_t(output)] = word;
    if (sendsNow(delivery))
        m_deferred.commands().SendOutputGain(output, word);
    if (marks(delivery))
        m_deferred.mark(DeferredSend::outputGainCounter(output));
}

void MatrixEdits::polarity(int output, std::uint8_t polarity, Delivery delivery)
{
    if (!validChannel(output))
        return;
    params().polarity[std::size_t(output)] = polarity;
    if (marks(delivery))
        m_deferred.mark(DeferredSend::polarityCounter(output));
    if (sendsNow(delivery))
        m_deferred.commands().SendPolarity(output, polarity);
}

void MatrixEdits::delay(int output, int delayCode)
{
    if (!validChannel(output))
        return;
    params().delay[std::size_t(output)] = std::uint16_t(std::clamp(delayCode, 0, kDelayCodeMax));
    m_deferred.mark(DeferredSend::delayCounter(output));
}

void MatrixEdits::dynamicsByte(int channel, int field, std::uint8_t value)
{
    const int counter = DeferredSend::dynamicsCounter(field);
    if (counter == 0 || !validChannel(channel))
        return;
    params().dynamics[std::size_t(channel)][field] = value;
    m_deferred.mark(counter);
}

void MatrixEdits::peqBand(int output, int band, const PeqBand& value, Delivery delivery)
{
    if (band < 1 || band > 5 || !validChannel(output))
        return;
    PeqBand stored = value;
    stored.band = std::uint8_t(band);
    params().peq[std::size_t(output)][std::size_t(band)] = stored;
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
    CrossoverSettings& x = params().crossover[std::size_t(output)];
    x.highPassFrequency = frequencyIndex;
    x.highPassType = type;
    m_deferred.markHighPass();
}

void MatrixEdits::lowPass(int output, int frequencyIndex, int type)
{
    if (!validChannel(output))
        return;
    CrossoverSettings& x = params().crossover[std::size_t(output)];
    x.lowPassFrequency = frequencyIndex;
    x.lowPassType = type;
    m_deferred.markLowPass();
}

bool MatrixEdits::outputCopy(int source, int target, const std::function<void(int)>& progress)
{
    OutputCopy copy(m_session, m_deferred.commands());
    return m_session.runProcedure([&] { copy.run(source, target, progress); });
}
