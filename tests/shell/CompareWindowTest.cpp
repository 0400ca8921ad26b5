// File > "Compare with...": the compare window against preset files, and against a unit on an
// in-process line on a virtual clock (its running settings, a program, Cancel).
#include "shell/CompareWindow.h"

#include "editor/DeferredSend.h"
#include "editor/MatrixEdits.h"
#include "editor/widgets/EditHistory.h"
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/ValueCodes.h"
#include "programs/PresetFile.h"
#include "programs/ProgramMemory.h"
#include "support/UnitContent.h"
#include "support/VirtualRig.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Members are built in the order they are declared, and each one after rig takes rig.session. The
// deferred sender is clocked by hand, so step sends go out only when a test calls flushSteps. The
// edits write through that sender, and the history records those edits, so a take from the window
// is undoable here and its queued sends can be counted.
struct CompareWindowTest : ::testing::Test {
    VirtualRig rig;
    ProgramMemory memory{rig.session};
    DeferredSend deferred{rig.session, DeferredSend::Clocking::Manual};
    MatrixEdits edits{rig.session, deferred};
    EditHistory history{edits};
    // Held by pointer so that SetUp can create it after the defaults are in place. Its comparisons
    // then start from a known "here" side.
    std::unique_ptr<CompareWindow> window;
    QTemporaryDir dir;

    void SetUp() override
    {
        // Resets the editor's settings before each test, so file A is always the defaults and
        // every difference in a test comes from the file or unit it is compared with.
        ResetMatrixDefaults(rig.session.store.params);
        window = std::make_unique<CompareWindow>(rig.session, memory, edits);
    }

    // The editor's settings, the "here" side of every comparison and where takes land.
    MatrixParameters& params() { return rig.session.store.params; }

    // The settings of file A (the editor's) and of file B, which differs in five parameters.
    MatrixParameters presetB() const
    {
        MatrixParameters b = rig.session.store.params;
        // The new level keeps input 2's muted flag, so only its level differs from file A and the
        // mute is not a sixth difference.
        b.inputGain[2] = MakeLevelWord(550, IsMutedWord(b.inputGain[2]));
        b.peq[3][2].gain = 630;
        b.delay[7] = 256;
        b.polarity[16] = kPolarityInverted;
        b.dynamics[1][DynamicsBlock::LimiterThreshold] = 100;
        return b;
    }

    // The settings as they come back from a preset file.
    ImageParameters throughFile(const MatrixParameters& p, const char* name)
    {
        // Writes the settings as a preset file and reads it back, so a comparison sees only what
        // the file format keeps. EXPECT rather than ASSERT is used because the gtest ASSERT macros
        // need a function returning void.
        const QString path = dir.filePath(QString::fromLatin1(name));
        QString error;
        EXPECT_TRUE(PresetFile::writeFile(path, BuildMatrixImage(p, rig.session.store.model), &error));
        MatrixImage image{};
        EXPECT_TRUE(PresetFile::readFile(path, image).ok());
        return DecodeImageParameters(image);
    }

    QStringList rows() const
    {
        // Flattens the two-level tree into "group / parameter / here / there" strings, skipping
        // hidden rows, so the result is exactly what the filter leaves on screen.
        QStringList out;
        QTreeWidget* list = window->list();
        for (int g = 0; g < list->topLevelItemCount(); ++g) {
            QTreeWidgetItem* group = list->topLevelItem(g);
            for (int r = 0; r < group->childCount(); ++r) {
                QTreeWidgetItem* row = group->child(r);
                if (!row->isHidden())
                    out << group->text(0) + " / " + row->text(0) + " / " + row->text(1) + " / " + row->text(2);
            }
        }
        return out;
    }
};

} // namespace

TEST_F(CompareWindowTest, TwoPresetsDifferingInFiveParametersListExactlyThose)
{
    // File A also goes through the file format, so a value the format does not keep exactly is the
    // same on both sides and only the five deliberate changes differ.
    params() = throughFile(params(), "a.T16").params;
    window->compareWith("b.T16", throughFile(presetB(), "b.T16"));
    // Groups come in list order, inputs before outputs and outputs by ascending number. Array
    // indices show as channel numbers: peq[3][2] is "Output 3 / PEQ 2" and dynamics[1] is "Output
    // 1".
    const QStringList expected{
        QString::fromUtf8("Input 2 / Gain / 0.0dB / -5.0dB"),
        QString::fromUtf8("Output 1 / Limiter \u00b7 Threshold / 10.0dB / -3.5dB"),
        QString::fromUtf8("Output 3 / PEQ 2 \u00b7 Gain / 0dB / 3dB"),
        QString::fromUtf8("Output 7 / Delay / 0.00ms / 25.60ms"),
        QString::fromUtf8("Output 16 / Polarity / normal / inverted"),
    };
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(window->summary()->text(), "Here: the settings in the editor. There: b.T16. 5 parameters differ.");
    EXPECT_FALSE(window->takeButton()->isEnabled()) << "nothing ticked";

    // Lower-case text still matches "Output 3", so the filter ignores case and also matches the
    // group's name. "delay" below matches a parameter name instead.
    window->filter()->setText("output 3");
    EXPECT_EQ(rows(), QStringList{expected[2]});
    window->filter()->setText("delay");
    EXPECT_EQ(rows(), QStringList{expected[3]});
    window->filter()->clear();
    EXPECT_EQ(rows().size(), 5);
}

TEST_F(CompareWindowTest, TakingTwoOfThemChangesThoseTwoAsOneUndoableStep)
{
    const MatrixParameters a = params();
    window->compareWith("b.T16", throughFile(presetB(), "b.T16"));
    // A row is found by its ParameterId of kind, channel and index. Delay has no band, so its
    // index is 0.
    window->rowOf({ParameterKind::PeqGain, 3, 2})->setCheckState(0, Qt::Checked);
    window->rowOf({ParameterKind::Delay, 7, 0})->setCheckState(0, Qt::Checked);
    ASSERT_TRUE(window->takeButton()->isEnabled());
    window->takeButton()->click();

    EXPECT_EQ(params().peq[3][2].gain, 630);
    EXPECT_EQ(params().delay[7], 256);
    MatrixParameters expected = a;
    expected.peq[3][2].gain = 630;
    expected.delay[7] = 256;
    EXPECT_TRUE(CompareParameters(params(), rig.session.store.model, expected, rig.session.store.model).equal());
    // The list is recomputed after the take: the five differences less the two taken leave three.
    EXPECT_EQ(window->comparison().differences.size(), 3u) << "the list shows what still differs";
    EXPECT_EQ(history.stack().count(), 1);
    EXPECT_EQ(history.stack().undoText(), "Take 2 values from b.T16");
    // Sent for their own channels on the step sends.
    EXPECT_EQ(deferred.stepCounter({DeferredSend::StepSend::PeqBand, 3, 2}), 2);
    EXPECT_EQ(deferred.stepCounter({DeferredSend::StepSend::Delay, 7, 0}), 2);

    // A single undo restores both values, because the take was one step on the stack.
    history.stack().undo();
    EXPECT_TRUE(CompareParameters(params(), rig.session.store.model, a, rig.session.store.model).equal());
}

TEST_F(CompareWindowTest, TickAllShownTakesOnlyWhatTheFilterShows)
{
    window->compareWith("b.T16", throughFile(presetB(), "b.T16"));
    // "Output" hides only the Input 2 row, so four of the five rows stay shown.
    window->filter()->setText("Output");
    // Ticks only the rows the filter leaves shown; the hidden input row stays unticked, so one
    // difference is left.
    window->tickAllShown(true);
    EXPECT_EQ(window->takeSelected(), 4);
    EXPECT_EQ(window->comparison().differences.size(), 1u);
    EXPECT_EQ(window->comparison().differences[0].id, (ParameterId{ParameterKind::InputLevel, 2, 0}));
}

// "Take selected" takes what is shown ticked and nothing the filter hides: a group's tick acts on
// its shown rows, and the unit receives exactly those values.
TEST_F(CompareWindowTest, AGroupTickedUnderAFilterTakesOnlyItsShownRows)
{
    rig.unit(1);
    rig.online(1);
    const MatrixParameters a = params();
    // File B changes seven values, and only the two in Output 2's PEQ 1 match the filter "PEQ 1"
    // within that group. Output 2's other changed rows are hidden, which is why the group has more
    // children than shown rows.
    MatrixParameters b = a;
    b.peq[2][1].gain = 650;
    b.peq[2][1].frequency = 150;
    b.peq[2][2].gain = 560;
    b.delay[2] = 480;
    b.outputGain[2] = MakeLevelWord(500, false);
    b.crosspoint[2][3] = MakeLevelWord(450, false);
    b.peq[3][1].gain = 630;
    window->compareWith("b.T16", throughFile(b, "b.T16"));
    window->filter()->setText("PEQ 1");

    QTreeWidgetItem* output2 = nullptr;
    for (int g = 0; g < window->list()->topLevelItemCount(); ++g)
        if (window->list()->topLevelItem(g)->text(0) == "Output 2")
            output2 = window->list()->topLevelItem(g);
    ASSERT_NE(output2, nullptr);
    int shown = 0;
    for (int r = 0; r < output2->childCount(); ++r)
        shown += output2->child(r)->isHidden() ? 0 : 1;
    ASSERT_EQ(shown, 2) << "PEQ 1 frequency and gain";
    ASSERT_GT(output2->childCount(), shown);

    // Ticking the group directly is what the click on its box does; it must carry down only to the
    // rows the filter shows.
    output2->setCheckState(0, Qt::Checked); // what a click on the group's box does
    int tickedShown = 0, tickedHidden = 0;
    for (int r = 0; r < output2->childCount(); ++r) {
        QTreeWidgetItem* row = output2->child(r);
        if (row->checkState(0) == Qt::Checked)
            ++(row->isHidden() ? tickedHidden : tickedShown);
    }
    EXPECT_EQ(tickedShown, 2);
    EXPECT_EQ(tickedHidden, 0) << "a hidden row was ticked by its group";
    // The group's own box reads Checked although hidden rows under it are unticked, because its
    // state follows its shown rows.
    EXPECT_EQ(output2->checkState(0), Qt::Checked) << "every row it shows is ticked";
    ASSERT_TRUE(window->takeButton()->isEnabled());

    window->takeButton()->click();
    EXPECT_EQ(window->message(), "Took 2 values; Edit > Undo takes them back.");
    EXPECT_EQ(history.stack().undoText(), "Take 2 values from b.T16");
    EXPECT_EQ(params().peq[2][1].gain, 650);
    EXPECT_EQ(params().peq[2][1].frequency, 150);
    // Each value outside the shown rows stays as it was in file A.
    EXPECT_EQ(params().peq[2][2].gain, a.peq[2][2].gain);
    EXPECT_EQ(params().delay[2], a.delay[2]);
    EXPECT_EQ(params().outputGain[2], a.outputGain[2]);
    EXPECT_EQ(params().crosspoint[2][3], a.crosspoint[2][3]);
    EXPECT_EQ(params().peq[3][1].gain, a.peq[3][1].gain);

    // On the line: band 1 of output 2, twice, and nothing else.
    rig.sim.clearLog();
    // Three rounds of flushing and pumping, so that a third send for the band would appear if one
    // were still queued. The expected list holds exactly two frames.
    for (int t = 0; t < 3; ++t) {
        deferred.flushSteps();
        rig.pump.waitFor(300);
    }
    // Only valid frames are kept, so anything the simulator logged as not valid is not counted as
    // a send.
    std::vector<std::pair<int, int>> sent; // command, channel
    for (const SimFrame& f : rig.sim.frames())
        if (f.valid)
            sent.emplace_back(f.command, f.channel);
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{27, 2}, {27, 2}}));
}

TEST_F(CompareWindowTest, TheUnitsRunningSettingsAndProgramsAreReadAndCompared)
{
    VirtualUnit& u = rig.unit(1);
    // Gives the unit contents that differ from the editor's defaults, which the check that the
    // comparison is not equal relies on.
    UnitContent::fill(u, rig.session.store.model, {4}, 9);
    rig.online(1);

    // Argument 0 reads the unit's running settings; a non-zero argument reads that program number,
    // as the source names below show.
    ASSERT_TRUE(window->compareWithUnit(0)) << window->message().toStdString();
    const ImageParameters running = DecodeImageParameters(u.running());
    // The expected comparison is built straight from the unit's own running image, independently
    // of what the window read over the line.
    const ParameterComparison expected =
        CompareParameters(params(), rig.session.store.model, running.params, running.model);
    ASSERT_FALSE(expected.equal());
    EXPECT_EQ(window->comparison().differences.size(), expected.differences.size());
    EXPECT_EQ(window->sourceName(), "the unit's running settings");

    // The editor takes everything: the unit and the editor then agree.
    window->tickAllShown(true);
    // After everything is taken, the editor holds the unit's running settings. Reading the unit
    // again must then still find no difference.
    window->takeSelected();
    EXPECT_TRUE(window->comparison().equal());
    ASSERT_TRUE(window->compareWithUnit(0));
    EXPECT_TRUE(window->comparison().equal());

    // Reading a program replaces the running-settings comparison and its source name.
    ASSERT_TRUE(window->compareWithUnit(4));
    EXPECT_EQ(window->sourceName(), "program 4 of the unit");
    const ImageParameters program = DecodeImageParameters(u.program(4).image);
    EXPECT_EQ(window->comparison().differences.size(),
              CompareParameters(params(), rig.session.store.model, program.params, program.model).differences.size());
}

TEST_F(CompareWindowTest, ACancelledReadKeepsWhatWasShown)
{
    rig.unit(1);
    rig.online(1);
    window->compareWith("b.T16", throughFile(presetB(), "b.T16"));
    // Shared so that each copy of the lambda counts on the same integer. The window is the
    // connection's context, so the handler goes when the window does.
    auto count = std::make_shared<int>(0);
    QObject::connect(&rig.session, &Session::frameSubmitted, window.get(), [this, count] {
        // Cancels in the middle of the read, on the twentieth frame submitted.
        if (++*count == 20)
            window->cancelButton()->click();
    });
    // A cancelled read returns false and keeps the earlier b.T16 comparison and its five
    // differences, not a partial unit image.
    EXPECT_FALSE(window->compareWithUnit(0));
    EXPECT_EQ(window->message(), "Cancelled; nothing was read.");
    EXPECT_FALSE(rig.session.procedureRunning());
    EXPECT_EQ(window->sourceName(), "b.T16");
    EXPECT_EQ(window->comparison().differences.size(), 5u);
}

TEST_F(CompareWindowTest, ReadingWithoutAUnitSaysWhatToDo)
{
    // No unit is online in this test, so the read is refused before anything is sent.
    EXPECT_FALSE(window->compareWithUnit(0));
    EXPECT_EQ(window->message(), "Connect to a unit first (Tools > Connect).");
}
