#include "show_fixture.h"

#include <csignal>
#include <vector>

namespace {

using headless::control;

// Stage n (1-based) ends once the position passes its threshold: 10, 28, 44, 60.
std::uint32_t stagesOfThreeFrames(long shown)
{
    if (shown < 3)
        return 0;
    if (shown < 6)
        return 11;
    if (shown < 9)
        return 29;
    return 45;
}

TEST_F(ShowTest, PlaysEveryStageAndShutsTheSoundDown)
{
    positionByFrame(stagesOfThreeFrames);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(control().paletteLoads, 4);
    EXPECT_EQ(control().title, "Zantor - Norix 1999");
    EXPECT_FALSE(control().open);
    EXPECT_EQ(sound->loadedName, "zantor.xm");
    const std::vector<std::string> expected{"open", "load", "play", "stop", "close"};
    EXPECT_EQ(sound->calls, expected);
}

TEST_F(ShowTest, EscapeDuringStageTwoFinishesThatFrameOnly)
{
    positionByFrame(stagesOfThreeFrames);
    control().onUpdate = [](const std::uint8_t*, const std::uint32_t*) {
        if (control().updates == 4) // the first frame of stage 2
            headless::pressKey(27);
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(frames(), 5); // the frame that read Escape is still shown
    EXPECT_EQ(control().paletteLoads, 4); // stages 3 and 4 load their palettes, draw nothing
    EXPECT_EQ(sound->calls.back(), "close");
}

// How many frames the show draws for a song position that moves so.
struct StageTimingCase {
    const char* what;
    std::uint32_t (*position)(long shown);
    long frames;
};

void PrintTo(const StageTimingCase& c, std::ostream* out) { *out << c.what; }

class StageTiming : public ShowTest, public testing::WithParamInterface<StageTimingCase> {};

TEST_P(StageTiming, FramesFollowTheSongPosition)
{
    positionByFrame(GetParam().position);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(frames(), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, StageTiming,
    testing::Values(
        // Already past every threshold: each stage shows the one frame that reads it.
        StageTimingCase{"past_every_threshold", [](long) { return 61u; }, 4},
        // A position equal to a threshold is not above it.
        StageTimingCase{"thresholds_are_strictly_above", [](long shown) { return shown < 5 ? 10u : 61u; }, 5 + 3},
        // The last stage stops at 1500 frames while the song stays at most 60.
        StageTimingCase{"the_last_stage_stops_at_its_cap", [](long) { return 45u; }, 3 + 1500},
        StageTimingCase{"three_frames_a_stage", stagesOfThreeFrames, 9 + 1500}),
    [](const testing::TestParamInfo<StageTimingCase>& row) { return std::string(row.param.what); });

TEST_F(ShowTest, TwoKeysWaitingTheSecondEscape)
{
    headless::pressKey('a');
    headless::pressKey(27);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(frames(), 2);
}

// The third signal that asks the show to end: a closed terminal, or Ctrl+Break.
#ifdef _WIN32
constexpr int quitSignal = SIGBREAK;
#else
constexpr int quitSignal = SIGHUP;
#endif

// However many keys wait, a quit request (a signal, the window's close button)
// ends the show after the next frame.
class QuitRequest : public ShowTest, public testing::WithParamInterface<const char*> {};

TEST_P(QuitRequest, EndsTheShowAtTheNextFrameBehindAFloodOfKeys)
{
    const std::string how = GetParam();
    control().onUpdate = [how](const std::uint8_t*, const std::uint32_t*) {
        if (control().updates != 5)
            return;
        for (int i = 0; i < 300; ++i)
            headless::pressKey('a' + i % 26);
        if (how == "close")
            control().closeRequested = true;
        else
            std::raise(how == "SIGINT" ? SIGINT : how == "SIGTERM" ? SIGTERM : quitSignal);
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(frames(), 6);
    EXPECT_EQ(control().paletteLoads, 4);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, QuitRequest, testing::Values("close", "SIGINT", "SIGTERM", "third"));

TEST_F(ShowTest, EscapeBehindAFloodOfKeysIsNeverLost)
{
    control().onUpdate = [](const std::uint8_t*, const std::uint32_t*) {
        if (control().updates != 5)
            return;
        for (int i = 0; i < 10; ++i)
            headless::pressKey('a');
        headless::pressKey(27);
        for (int i = 0; i < 300; ++i)
            headless::pressKey('b');
    };
    EXPECT_EQ(run(), 0);
    // The overflow drops the oldest ordinary keys, the ten ahead of the Escape first.
    EXPECT_EQ(frames(), 6);
}

TEST_F(ShowTest, FramesArePacedOnTheTimerMostlyAsleep)
{
    control().onUpdate = [](const std::uint8_t*, const std::uint32_t*) {
        if (control().updates == 10)
            headless::pressKey(27);
    };
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(frames(), 11);
    // Eleven fire frames of 25 ms each, every one waited out, the last too.
    EXPECT_GE(control().clock, 11 * 0.025);
    EXPECT_LT(control().clock, 11 * 0.026 + 0.001);
    // Each wait is left to the clock, which sleeps, rather than spun in the show.
    EXPECT_GT(control().slept, 11 * (0.025 - 0.004));
    EXPECT_LE(control().slept, 11 * 0.025 + 1e-9);
}

class SoundStartUpFailure : public ShowTest, public testing::WithParamInterface<const char*> {};

TEST_P(SoundStartUpFailure, EndsWithTheMessageAndCodeOne)
{
    const std::string step = GetParam();
    sound->failing = {step};
    sound->failureMessage = "broken " + step;
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(out, "\nMIDAS error: broken " + step + "\n");
    EXPECT_EQ(control().opens, 0) << "no window for a show that cannot play";
    EXPECT_EQ(sound->calls.back(), "close");
}

INSTANTIATE_TEST_SUITE_P(EveryStep, SoundStartUpFailure,
                         testing::Values("open", "load", "play"));

// Music that stands still would hold the show in its stage for ever: the
// sound layer says so when the position is read, and the show ends there.
TEST_F(ShowTest, ASongThatStandsStillEndsTheShowWithTheMessageAndCodeOne)
{
    control().onUpdate = [this](const std::uint8_t*, const std::uint32_t*) {
        if (control().updates == 7)
            sound->failing = {"position"};
    };
    sound->failureMessage = "zantor.xm: stuck";
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(frames(), 7) << "the frame that read the position is the last";
    EXPECT_EQ(control().paletteLoads, 4);
    EXPECT_FALSE(control().open) << "the window is closed before the message";
    EXPECT_EQ(out, "\nMIDAS error: zantor.xm: stuck\n");
    EXPECT_EQ(sound->calls.back(), "close");
}

TEST_F(ShowTest, ShutDownFailureSkipsTheRemainingCalls)
{
    positionByFrame([](long) { return 61u; });
    sound->failing = {"stop"};
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(out, "\nMIDAS error: scripted failure\n");
    const std::vector<std::string> tail(sound->calls.end() - 2, sound->calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"stop", "close"}));
}

TEST_F(ShowTest, FailingCloseIsAPanic)
{
    positionByFrame([](long) { return 61u; });
    sound->failing = {"close"};
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(out, "\nMIDAS error: scripted failure\n\nBIG PANIC! MIDASclose Failed: scripted failure\n");
}

TEST_F(ShowTest, ConsoleFailureIsReportedAndTheMusicStopped)
{
    control().failingOpens = 1;
    EXPECT_EQ(run(), 1) << "reported, and still a failure";
    EXPECT_EQ(frames(), 0);
    EXPECT_NE(err.find("no display"), std::string::npos);
    EXPECT_EQ(out, "");
    const std::vector<std::string> tail(sound->calls.end() - 2, sound->calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"stop", "close"}));
}

// An effect whose palette cannot be locked: the console library's failure
// during the palettes' set-up.
class LockedPaletteEffect : public Effect {
public:
    void setupPalette() override
    {
        palette.lock();
        palette.lock();
    }
};

// An effect that binds the surface again while it is bound: that lock fails.
class RebindingEffect : public Effect {
public:
    void renderFrame() override
    {
        if (frameCount++ == 0)
            bindFrameBuffer(*surface);
    }
};

template <typename E> std::unique_ptr<Effect> make() { return std::make_unique<E>(); }

TEST_F(ShowTest, PaletteFailureEndsTheShowLikeAnyConsoleFailure)
{
    const Stage stages[] = {{"palette", make<LockedPaletteEffect>, 0.025, 10, 0}};
    EXPECT_EQ(run(true, stages), 1);
    EXPECT_EQ(frames(), 0);
    EXPECT_NE(err.find("palette"), std::string::npos);
    EXPECT_FALSE(control().open);
}

TEST_F(ShowTest, AFailedLockIsReportedAndTheShowGoesOn)
{
    positionByFrame([](long shown) { return shown < 3 ? 0u : 61u; });
    const Stage stages[] = {{"rebind", make<RebindingEffect>, 0.025, 10, 0}, showTable[1]};
    EXPECT_EQ(run(true, stages), 0);
    EXPECT_EQ(frames(), 3 + 1);
    EXPECT_NE(err.find("lock"), std::string::npos);
}

} // namespace
