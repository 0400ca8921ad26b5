#pragma once
#include "editor/ParameterChange.h"
#include "model/MatrixParameters.h"

#include <cstdint>
#include <functional>
#include <initializer_list>

class DeferredSend;
class Session;

// The one place where an operator's change in the matrix editor lands, one function per kind of
// parameter: store the new code in MatrixParameters, then mark it for the deferred send, send it
// at once, or both, as the Delivery says. Windows call these only for real operator edits (after
// their focus and on-screen tests); loads never do, and nothing else in the editor stores, marks
// or sends an edit. Channels are 1-based; a channel, band or field out of range is ignored.
//
// Every edit that changes something is reported to the recorder (the undo history) with each
// parameter's code before and after. Undo, redo and values taken from a compare come back through
// applyChanges, which stores them and sends each on the step sends of the deferred send (twice,
// for its own channel, whatever page is shown). GUI thread only.
class MatrixEdits {
public:
    enum class Delivery {
        Marked,          // the page's flush timer sends it on its next two ticks
        StoredOnly,      // kept in MatrixParameters, not sent
        AtOnce,          // sent now, not marked
        AtOnceAndMarked, // sent now and on the flush timer's next two ticks
    };

    MatrixEdits(Session& session, DeferredSend& deferred) : m_session(session), m_deferred(deferred) {}

    void inputGain(int input, LevelWord word);
    // matrix[output][input]; the crosspoint page marks only while the input's own controls have
    // the focus and stores only otherwise.
    void crosspoint(int output, int input, LevelWord word, Delivery delivery = Delivery::Marked);
    void outputGain(int output, LevelWord word, Delivery delivery = Delivery::Marked);
    void polarity(int output, std::uint8_t polarity, Delivery delivery = Delivery::Marked);
    void delay(int output, int delayCode);
    // One DynamicsBlock byte (DynamicsBlock::Field) of the Comp/Limit channel.
    void dynamicsByte(int channel, int field, std::uint8_t value);
    // A band of the XOVER output; `band` becomes the band being edited. Marked means the PEQ band
    // dialog's counter.
    void peqBand(int output, int band, const PeqBand& value, Delivery delivery = Delivery::Marked);
    void highPass(int output, int frequencyIndex, int type);
    void lowPass(int output, int frequencyIndex, int type);

    // The output copy (source onto target) as a procedure of the link: the unit copies, the editor
    // mirrors the copy once the unit has had time for it. `progress` (may be empty) gets 1..100.
    // False when it was aborted before the copy was mirrored.
    bool outputCopy(int source, int target, const std::function<void(int)>& progress);

    // The undo history that hears of every edit (may be null; not owned).
    void setRecorder(EditRecorder* recorder) { m_recorder = recorder; }
    // Stores the `before` (undo) or `after` (redo) code of every change, sends them, and tells the
    // followers. Nothing is recorded.
    void applyChanges(const ParameterChanges& changes, bool before);
    // Values taken from elsewhere (a compare): stored, sent and recorded as one step.
    void take(const ParameterChanges& changes, const QString& text);
    // Called after applyChanges and take, for the windows that show the parameters.
    void addFollower(std::function<void(const ParameterChanges&)> follower);

private:
    static bool validChannel(int channel) { return channel >= 1 && channel <= 16; }
    static bool marks(Delivery d) { return d == Delivery::Marked || d == Delivery::AtOnceAndMarked; }
    static bool sendsNow(Delivery d) { return d == Delivery::AtOnce || d == Delivery::AtOnceAndMarked; }
    MatrixParameters& params();
    // Runs `change` and reports what it did to the listed parameters.
    template <class Change>
    void recorded(std::initializer_list<ParameterId> ids, Change&& change);
    void report(ParameterChanges changes, QString text = {});
    void sendStep(ParameterId id);

    Session& m_session;
    DeferredSend& m_deferred;
    EditRecorder* m_recorder = nullptr;
    std::vector<std::function<void(const ParameterChanges&)>> m_followers;
};
