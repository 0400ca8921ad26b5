// How the main window shows what the link reports: each sequence of facts and the status bar,
// menus, layout panel, lock picture and Connect dialog buttons it leaves.
#include "shell/LinkStatusDisplay.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using A = SessionObserver::LineActivity;

// Counts each call the display makes through the sink, so a test can tell how often the Connect
// dialog was closed and how often the activity text was written out.
struct Sink : StatusDisplaySink {
    int dialogCloses = 0;
    int activityWrites = 0;
    void closeConnectDialog() override { ++dialogCloses; }
    void showActivityText(const QString&) override { ++activityWrites; }
};

// One row of the parameterised test: a name, the calls made on a fresh display, and the checks run
// on the view those calls leave.
struct DisplayCase {
    const char* name;
    std::function<void(LinkStatusDisplay&)> facts;
    std::function<void(const StatusView&)> expect;
};

// gtest prints a failing parameter with this; printing only the name keeps the two std::function
// members out of the message.
void PrintTo(const DisplayCase& c, std::ostream* os)
{
    *os << c.name;
}

class StatusMapping : public ::testing::TestWithParam<DisplayCase> {};

// Each row gets its own sink and display, so no state carries over from one row to the next.
TEST_P(StatusMapping, FactsBecomeWhatTheWindowShows)
{
    Sink sink;
    LinkStatusDisplay display(&sink);
    GetParam().facts(display);
    GetParam().expect(display.view());
}

// The name generator below uses each row's name as the test name, so every name must be unique and
// a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Facts, StatusMapping,
    ::testing::Values(DisplayCase{"Connected",
                                  [](LinkStatusDisplay& d) {
                                      // A full connect: the running flag turns the Connect buttons
                                      // off, progress goes 10 then 0, the link comes up, and
                                      // clearing the running flag turns the buttons back on. The
                                      // handshake on address 7 leaves the activity text at "   7".
                                      d.connectRunning(true);
                                      d.handshakeTried(7);
                                      d.progressChanged(10);
                                      d.connectionChanged(true);
                                      d.progressChanged(0);
                                      d.connectRunning(false);
                                  },
                                  [](const StatusView& v) {
                                      EXPECT_EQ(v.onlineText, "ONLINE");
                                      EXPECT_EQ(v.onlineLed, 100);
                                      EXPECT_EQ(v.progress, 0);
                                      EXPECT_EQ(v.activityText, "   7");
                                      EXPECT_TRUE(v.connectButtonsEnabled);
                                  }},
                      DisplayCase{"ConnectRunning", [](LinkStatusDisplay& d) { d.connectRunning(true); },
                                  [](const StatusView& v) { EXPECT_FALSE(v.connectButtonsEnabled); }},
                      DisplayCase{"ConnectFailed",
                                  [](LinkStatusDisplay& d) {
                                      // A later false overrides an earlier true, so both the text
                                      // and the lamp go back to the offline state.
                                      d.connectionChanged(true);
                                      d.connectionChanged(false);
                                  },
                                  [](const StatusView& v) {
                                      EXPECT_EQ(v.onlineText, "OFFLINE");
                                      EXPECT_EQ(v.onlineLed, 0);
                                  }},
                      DisplayCase{"DisconnectedKeepsThePanelTextUntilTheTextsAreRefreshed",
                                  [](LinkStatusDisplay& d) {
                                      // After a disconnect the lamp drops to 0 but the text stays
                                      // "ONLINE"; only the activity line reports the disconnect on
                                      // address 3.
                                      d.connectionChanged(true);
                                      d.disconnectStarted();
                                      d.unitLockChanged(false);
                                      d.disconnected(3);
                                  },
                                  [](const StatusView& v) {
                                      EXPECT_EQ(v.onlineText, "ONLINE");
                                      EXPECT_EQ(v.onlineLed, 0);
                                      EXPECT_EQ(v.activityText, "   3: Disconnect");
                                  }},
                      DisplayCase{"RefreshedTextsFollowTheOnlineIndicatorAndKeepTheLamp",
                                  [](LinkStatusDisplay& d) {
                                      // refreshTexts rewrites the text from its argument, while
                                      // the lamp keeps the 100 that connectionChanged(true) set.
                                      d.connectionChanged(true);
                                      d.refreshTexts(false);
                                  },
                                  [](const StatusView& v) {
                                      EXPECT_EQ(v.onlineText, "OFFLINE");
                                      EXPECT_EQ(v.onlineLed, 100);
                                  }},
                      DisplayCase{"UnitLocked", [](LinkStatusDisplay& d) { d.unitLockChanged(true); },
                                  [](const StatusView& v) {
                                      // unitLockChanged swaps the two menus and disables the
                                      // panel, but the picture is left to lockStateSeen.
                                      EXPECT_FALSE(v.lockMenuEnabled);
                                      EXPECT_TRUE(v.unlockMenuEnabled);
                                      EXPECT_FALSE(v.layoutPanelEnabled);
                                      EXPECT_FALSE(v.lockPictureVisible); // until the status tick sees it
                                  }},
                      DisplayCase{"UnitUnlocked",
                                  [](LinkStatusDisplay& d) {
                                      // Unlocking after locking puts both menus and the panel
                                      // back.
                                      d.unitLockChanged(true);
                                      d.unitLockChanged(false);
                                  },
                                  [](const StatusView& v) {
                                      EXPECT_TRUE(v.lockMenuEnabled);
                                      EXPECT_FALSE(v.unlockMenuEnabled);
                                      EXPECT_TRUE(v.layoutPanelEnabled);
                                  }},
                      DisplayCase{"LockSeenByTheStatusTickShowsThePictureAndLocksThePanelOnly",
                                  [](LinkStatusDisplay& d) { d.lockStateSeen(true); },
                                  [](const StatusView& v) {
                                      // lockStateSeen shows the picture and disables the panel,
                                      // but the Lock menu stays enabled because only
                                      // unitLockChanged moves the menus.
                                      EXPECT_TRUE(v.lockPictureVisible);
                                      EXPECT_FALSE(v.layoutPanelEnabled);
                                      EXPECT_TRUE(v.lockMenuEnabled);
                                  }},
                      DisplayCase{"LineActivityTexts",
                                  [](LinkStatusDisplay& d) {
                                      // The later call sets the text, so the Sending report
                                      // replaces the text the sent frame left.
                                      d.frameSent(12);
                                      d.lineActivity(12, A::Sending);
                                  },
                                  [](const StatusView& v) { EXPECT_EQ(v.activityText, "  12:Please Wait..."); }},
                      DisplayCase{"FrameSentText",
                                  [](LinkStatusDisplay& d) {
                                      // The order is reversed, so here the sent frame's text wins
                                      // over the Finished one.
                                      d.lineActivity(12, A::Finished);
                                      d.frameSent(12);
                                  },
                                  [](const StatusView& v) { EXPECT_EQ(v.activityText, "  12: Receive..."); }}),
    [](const ::testing::TestParamInfo<DisplayCase>& p) { return std::string(p.param.name); });

// Uses the sink's counters directly, because the dialog closes and text writes are not in the
// view.
TEST(LinkStatusDisplay, AConnectClosesTheConnectDialogAndTheTickRewritesTheActivityOnlyWhenItChanges)
{
    Sink sink;
    LinkStatusDisplay display(&sink);
    // A false report must not close the dialog; only the first true one does.
    display.connectionChanged(false);
    EXPECT_EQ(sink.dialogCloses, 0);
    display.connectionChanged(true);
    EXPECT_EQ(sink.dialogCloses, 1);

    // Five identical Finished reports for address 4 produce a single write, since the text only
    // goes out when it differs from the one already shown.
    for (int tick = 0; tick < 5; ++tick)
        display.lineActivity(4, A::Finished);
    EXPECT_EQ(sink.activityWrites, 1);
    // The sent frame changes the text (second write), and the next Finished report changes it back
    // (third write).
    display.frameSent(4);
    display.lineActivity(4, A::Finished);
    EXPECT_EQ(sink.activityWrites, 3);
    EXPECT_EQ(display.view().activityText, "  4:Finish...");
}

} // namespace
