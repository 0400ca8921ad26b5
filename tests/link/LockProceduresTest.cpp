// Lock and unlock exchanges on a virtual clock against a virtual unit.
#include "support/VirtualRig.h"

#include "link/LockProcedures.h"

#include <gtest/gtest.h>

namespace {

using Level = LockProcedures::Level;

// ChangeMute travels as channel 132, which is 128 + 4. After the unit's reply, the session's
// LockState and the virtual unit's own state both hold that channel, and the observer reports the
// lock.
TEST(LockProcedures, ChangePlusMuteSendsChannel132AndLocks)
{
    VirtualRig rig;
    VirtualUnit& u = rig.unit(3);
    rig.online(3);
    LockProcedures lock(rig.session);

    EXPECT_TRUE(lock.lock(Level::ChangeMute, "ab", 3));
    const auto frames = rig.frames(235);
    ASSERT_EQ(frames.size(), 2u); // the first send and the repetition whose reply ends the retries
    for (const auto& f : frames) {
        EXPECT_EQ(f.channel, 132);
        EXPECT_EQ(f.selector, 0);
        // The two-character password is padded with spaces to four payload bytes, so "ab" goes out
        // as "ab  ".
        EXPECT_EQ(f.payload, QByteArray("ab  "));
    }
    EXPECT_EQ(rig.session.link.LockState, 132);
    EXPECT_EQ(u.lockState, 132);
    EXPECT_TRUE(rig.seen.locked());
}

TEST(LockProcedures, LevelsTravelAs128PlusLevel)
{
    // Each level travels as 128 plus its value, so the pairs imply the values 1, 2, 4 and 8.
    const std::pair<Level, int> cases[] = {
        {Level::Change, 129}, {Level::ChangeView, 130}, {Level::ChangeMute, 132}, {Level::Everything, 136}};
    for (auto [level, channel] : cases) {
        // A fresh rig for each case keeps one level's lock state from carrying over into the next
        // case.
        VirtualRig rig;
        rig.unit(1);
        rig.online(1);
        LockProcedures lock(rig.session);
        ASSERT_TRUE(lock.lock(level, "pw", 1));
        EXPECT_EQ(rig.frames(235).front().channel, channel);
        EXPECT_EQ(rig.session.link.LockState, channel);
    }
}

TEST(LockProcedures, EmptyPasswordSendsFourSpaces)
{
    VirtualRig rig;
    rig.unit(1);
    rig.online(1);
    LockProcedures lock(rig.session);
    // A null QString still yields a full four-byte payload of spaces.
    ASSERT_TRUE(lock.lock(Level::Change, QString(), 1));
    EXPECT_EQ(rig.frames(235).front().payload, QByteArray("    "));
}

TEST(LockProcedures, SilentUnitGetsTheLockFrameElevenTimesOverAboutThreeSeconds)
{
    VirtualRig rig;
    // A silent unit sends no reply to end the retries, so lock sends all eleven attempts and then
    // returns false.
    rig.unit(1).faults().silent = true;
    rig.online(1);
    // LockState is zeroed first, so the final check shows that the failed lock left it alone
    // rather than relying on a default.
    rig.session.link.LockState = 0;
    LockProcedures lock(rig.session);
    const std::int64_t t0 = rig.pump.nowMs();

    EXPECT_FALSE(lock.lock(Level::ChangeMute, "abcd", 1));
    EXPECT_EQ(rig.frames(235).size(), 11u);
    const std::int64_t took = rig.pump.nowMs() - t0;
    // The lower bound catches retries sent too fast; the upper bound catches a cycle that runs on
    // too long.
    EXPECT_GE(took, 3150);
    EXPECT_LT(took, 3300);
    EXPECT_EQ(rig.session.link.LockState, 0);
    EXPECT_TRUE(rig.seen.unitLock.empty()); // a failed lock changes nothing
}

TEST(LockProcedures, WithoutConnectionTheFrameGoesOnceAndNothingIsReported)
{
    VirtualRig rig;
    rig.unit(1);
    rig.online(1);
    // With LinkConnected at 0, the lock frame still goes out once, but no retry follows, and lock
    // returns false without setting LockState.
    rig.session.link.LinkConnected = 0;
    LockProcedures lock(rig.session);
    EXPECT_FALSE(lock.lock(Level::Change, "abcd", 1));
    rig.pump.wait(200); // let the frame reach the line
    EXPECT_EQ(rig.frames(235).size(), 1u);
    EXPECT_EQ(rig.session.link.LockState, 0);
}

TEST(LockProcedures, UnlockWithTheWrongPasswordEndsAtTheRefusalAndTheRightOneUnlocks)
{
    VirtualRig rig;
    VirtualUnit& u = rig.unit(1);
    rig.online(1);
    LockProcedures lock(rig.session);
    ASSERT_TRUE(lock.lock(Level::ChangeMute, "1234", 1));
    // Clearing the simulator log makes the later frame counts see only the unlock exchanges.
    rig.sim.clearLog();

    // A wrong password is refused, and the refusal stops the retries after the repeat, so the
    // session and the unit both stay locked at 132.
    EXPECT_FALSE(lock.unlock("9999", 1));
    EXPECT_EQ(rig.frames(236).size(), 2u); // the refusal (key 101) ends the retries
    EXPECT_EQ(rig.session.link.LockState, 132);
    EXPECT_EQ(u.lockState, 132);

    rig.sim.clearLog();
    EXPECT_TRUE(lock.unlock("1234", 1));
    const auto frames = rig.frames(236);
    ASSERT_FALSE(frames.empty());
    // Channel is whatever the lock left in the command record.
    EXPECT_EQ(frames.front().channel, 132);
    // The unlock payload is the four password bytes as given.
    EXPECT_EQ(frames.front().payload, QByteArray("1234"));
    EXPECT_EQ(rig.session.link.LockState, 0);
    EXPECT_EQ(u.lockState, 0);
    // unitLock records each lock report in order, so a false last entry means the latest report
    // was an unlock.
    ASSERT_FALSE(rig.seen.unitLock.empty());
    EXPECT_FALSE(rig.seen.unitLock.back());
}

TEST(LockProcedures, AnAcknowledgedFirstFrameIsSuccessEvenWhenTheUnitRefusesTheRepeat)
{
    VirtualRig rig;
    VirtualUnit& u = rig.unit(2);
    // refuseRepeatedLock makes the unit acknowledge the first lock frame and refuse the repeat.
    // Lock still returns true because the first acknowledgement counts.
    u.faults().refuseRepeatedLock = true;
    rig.online(2);
    LockProcedures lock(rig.session);

    EXPECT_TRUE(lock.lock(Level::ChangeView, "ab", 2));
    EXPECT_EQ(rig.frames(235).size(), 2u); // the refusal of the repeat still ends the retries
    EXPECT_EQ(u.lockState, 130);
    EXPECT_EQ(rig.session.link.LockState, 130);
    EXPECT_TRUE(rig.seen.locked());

    EXPECT_TRUE(lock.unlock("ab", 2));
    EXPECT_EQ(rig.frames(236).size(), 2u);
    EXPECT_EQ(u.lockState, 0);
    EXPECT_EQ(rig.session.link.LockState, 0);
    ASSERT_FALSE(rig.seen.unitLock.empty());
    EXPECT_FALSE(rig.seen.unitLock.back());
}

TEST(LockProcedures, AnAcknowledgementFromAnotherUnitIsNoSuccess)
{
    VirtualRig rig;
    rig.unit(2).faults().wrongAddress = true; // answers as unit 3
    rig.online(2);
    LockProcedures lock(rig.session);
    // A reply carrying another address does not count, so all eleven attempts go out and LockState
    // stays 0.
    EXPECT_FALSE(lock.lock(Level::Change, "ab", 2));
    EXPECT_EQ(rig.frames(235).size(), 11u);
    EXPECT_EQ(rig.session.link.LockState, 0);
}

TEST(LockProcedures, APasswordTheUnitCannotReceiveIsRefusedAndNothingIsSent)
{
    // A euro sign, an accented Latin-1 letter and a tab are each rejected by both lock and unlock
    // before any frame is built.
    const QString texts[] = {QString(QChar(0x20AC)), QStringLiteral("a") + QChar(0xE9), QStringLiteral("a\tb")};
    for (const QString& password : texts) {
        VirtualRig rig;
        VirtualUnit& u = rig.unit(1);
        rig.online(1);
        LockProcedures lock(rig.session);
        EXPECT_FALSE(lock.lock(Level::Change, password, 1));
        EXPECT_FALSE(lock.unlock(password, 1));
        // Waiting 300 ms gives any queued frame time to reach the line, so the empty logs show
        // that nothing was sent.
        rig.pump.wait(300);
        EXPECT_TRUE(rig.frames(235).empty()) << password.toStdString();
        EXPECT_TRUE(rig.frames(236).empty()) << password.toStdString();
        EXPECT_EQ(u.lockState, 0);
    }
}

// The names tolvan16ctl's --level and tolvan16d's "level" take.
TEST(LockProcedures, LevelsAreNamedForScriptsAndNothingElseNamesOne)
{
    const std::pair<const char*, Level> named[] = {{"change", Level::Change},
                                                   {"change+view", Level::ChangeView},
                                                   {"change+mute", Level::ChangeMute},
                                                   {"everything", Level::Everything}};
    for (const auto& [name, level] : named)
        EXPECT_EQ(LockProcedures::levelNamed(QString::fromLatin1(name)), level) << name;
    // Names must match exactly. A capital letter, a trailing space, a missing word, a misspelling
    // or a number each yield an empty optional.
    for (const char* other : {"", "Change", "change ", "change+", "everthing", "total", "1"})
        EXPECT_FALSE(LockProcedures::levelNamed(QString::fromLatin1(other)).has_value()) << other;
}

TEST(LockProcedures, PasswordTextRules)
{
    // A lone character outside Latin-1 survives filtering. Inside a longer text such characters
    // are dropped, and so is the Latin-1 é, leaving "ab" and "x".
    const QString euro = QString(QChar(0x20AC));
    EXPECT_EQ(LockProcedures::filterPasswordText(euro), euro); // one character: kept
    EXPECT_EQ(LockProcedures::filterPasswordText("a" + euro + "b"), "ab");
    EXPECT_EQ(LockProcedures::filterPasswordText(QString::fromLatin1("\xE9x")), "x");
    EXPECT_EQ(LockProcedures::filterPasswordText("abcd"), "abcd");

    using Bytes = std::array<std::uint8_t, 4>;
    // passwordBytes always yields four bytes. Short text is padded with spaces, and longer text is
    // cut to its first four characters, so "abcdef" gives "abcd".
    EXPECT_EQ(LockProcedures::passwordBytes(""), (Bytes{' ', ' ', ' ', ' '}));
    EXPECT_EQ(LockProcedures::passwordBytes("ab"), (Bytes{'a', 'b', ' ', ' '}));
    EXPECT_EQ(LockProcedures::passwordBytes("abcdef"), (Bytes{'a', 'b', 'c', 'd'}));
}

} // namespace
