// The viewer's controls: pause, seek, step, start anywhere, loop. The show
// runs on the headless display and the ideal clock with the music rendered as
// the capture renders it, so the unbroken show's frames are the capture's
// frame list; after any control, every frame must be the one that list has
// at that time, and the music the song's from that very sample.
#include "driver/options.h"
#include "driver/show.h"
#include "driver/show_table.h"
#include "driver/show_timeline.h"
#include "driver/effect_frames.h"
#include "effects/draw_random.h"
#include "platform/console/clock.h"
#include "platform/console/key.h"
#include "platform/console/status_line.h"
#include "platform/sound/module_player.h"
#include "platform/sound/sound_backend.h"
#include "support/headless.h"
#include "support/show_state.h"
#include "support/temp_folder.h"
#include "tools/frame_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using headless::control;
using ptc::Key;

const fs::path committedModule = fs::path(ZANTOR_SOURCE_DIR) / "assets" / "zantor.xm";
constexpr int rate = 48000;

struct Shown {
    long ms = 0; // the ideal clock's time when it was presented
    std::uint64_t digest = 0;
    long stage = 0; // palette loads so far: the stage's number from 1
};

struct ShowRun {
    std::vector<Shown> frames;
    std::vector<std::int16_t> music; // every sample handed on, interleaved stereo
    int code = -1;
    std::string err;
};

// What a test does as the show goes: after each frame presented (its index
// in the run; true closes the window), and at each wait while paused.
using AfterFrame = std::function<bool(long frame)>;
struct Script {
    AfterFrame afterFrame;
    std::function<void()> onWait;
};

ShowRun play(const ShowOptions& options, AfterFrame afterFrame = {}, std::function<void()> onWait = {})
{
    const Script script{afterFrame ? afterFrame : [](long) { return false; }, std::move(onWait)};
    headless::reset();
    resetShowState();
    ptc::IdealClock clock;
    ShowRun run;
    control().waitClock = &clock;
    control().onWait = script.onWait;
    control().onUpdate = [&](const std::uint8_t* frame, const std::uint32_t* palette) {
        FrameDigest digest;
        digest.add(frame, 64000);
        digest.addPalette(palette);
        run.frames.push_back({std::lround(clock.seconds() * 1000), digest.value(), control().paletteLoads});
        if (script.afterFrame(static_cast<long>(run.frames.size()) - 1))
            control().closeRequested = true;
    };
    ShowPlatform platform;
    platform.display = headless::makeDisplay;
    platform.sound = [&] {
        return midas::makeClockedSound(clock, rate, [&run](const std::int16_t* s, std::size_t n) {
            run.music.insert(run.music.end(), s, s + 2 * n);
        });
    };
    platform.clock = &clock;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run.code = runShow(options, platform);
    testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    midas::selectSoundBackend(nullptr);
    headless::reset();
    return run;
}

// The unbroken show, once (from the current folder's module): the frame list
// every control is held to.
const ShowRun& unbroken()
{
    static const ShowRun run = play(ShowOptions{});
    return run;
}

// The frame the unbroken show shows at `ms`: the last one presented by then.
long shownAt(long ms)
{
    const auto& frames = unbroken().frames;
    long found = 0;
    for (long i = 0; i < static_cast<long>(frames.size()) && frames[static_cast<std::size_t>(i)].ms <= ms; ++i)
        found = i;
    return found;
}

// The first frame of each stage in the unbroken show.
std::vector<long> stageFirsts()
{
    std::vector<long> firsts;
    const auto& frames = unbroken().frames;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (i == 0 || frames[i].stage != frames[i - 1].stage)
            firsts.push_back(static_cast<long>(i));
    return firsts;
}

// `count` frames of `run` from its frame `from` are the unbroken show's from its frame `at`.
void expectFramesFrom(const ShowRun& run, long from, long at, long count, const std::string& what)
{
    const auto& ref = unbroken().frames;
    count = std::min(count, static_cast<long>(ref.size()) - at); // the show's end comes first
    ASSERT_EQ(static_cast<long>(run.frames.size()) >= from + count, true) << what << ": too few frames";
    for (long k = 0; k < count; ++k)
        ASSERT_EQ(run.frames[static_cast<std::size_t>(from + k)].digest, ref[static_cast<std::size_t>(at + k)].digest)
            << what << ": frame " << from + k << " should be the show's frame " << at + k << " at "
            << ref[static_cast<std::size_t>(at + k)].ms << " ms";
}

// How far `samples` frames of music from `got` are from the unbroken show's
// from sample `at`: the root of the mean square difference.
double distance(const std::vector<std::int16_t>& music, std::size_t got, std::size_t at, std::size_t samples)
{
    const auto& ref = unbroken().music;
    double sum = 0;
    for (std::size_t i = 0; i < 2 * samples; ++i) {
        const double d = static_cast<double>(music[2 * got + i]) - ref[2 * at + i];
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(2 * samples));
}

class Player : public testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(committedModule, "zantor.xm");
        unbroken();
    }
    TempFolder folder_;
};

TEST_F(Player, TheUnbrokenShowIsTheIdealTimeLine)
{
    // Each stage begins where the time line made from the module's order
    // times says: the capture's length and every seek rest on it.
    const ShowTimeline timeline = [] {
        std::string error;
        return ShowTimeline(showTable, midas::orderStartTimes("zantor.xm", error), rate);
    }();
    const std::vector<long> firsts = stageFirsts();
    ASSERT_EQ(firsts.size(), showTable.size());
    ASSERT_EQ(timeline.stages(), showTable.size());
    for (std::size_t i = 0; i < firsts.size(); ++i) {
        EXPECT_EQ(unbroken().frames[static_cast<std::size_t>(firsts[i])].ms, std::lround(timeline.stageStart(i) * 1000))
            << showTable[i].name;
        const long next = i + 1 < firsts.size() ? firsts[i + 1] : static_cast<long>(unbroken().frames.size());
        EXPECT_EQ(next - firsts[i], timeline.stageFrames(i)) << showTable[i].name;
    }
}

// A start anywhere is a seek there before the first frame: a table of places
// in every stage, on a stage's first and last frames and either side of each
// boundary.
struct SeekCase {
    std::string what;
    std::function<long()> ms; // the target, in the unbroken show's terms
};

void PrintTo(const SeekCase& c, std::ostream* out) { *out << c.what; }

class SeekTable : public Player, public testing::WithParamInterface<SeekCase> {};

TEST_P(SeekTable, ShowsTheFrameOfThatTimeAndGoesOnAsTheShowWould)
{
    const long ms = GetParam().ms();
    const long expected = shownAt(ms);
    ShowOptions options;
    options.startSeconds = static_cast<double>(ms) / 1000.0;
    constexpr long following = 90; // across the next boundary for the targets just before one
    const ShowRun run = play(options, [](long frame) { return frame >= following; });
    ASSERT_EQ(run.code, 0) << run.err;
    expectFramesFrom(run, 0, expected, following + 1, "--start " + std::to_string(ms) + " ms");
    // Each at its time: the show's clock starts at the target.
    for (long k = 1; k <= following && expected + k < static_cast<long>(unbroken().frames.size()); ++k)
        ASSERT_EQ(run.frames[static_cast<std::size_t>(k)].ms,
                  unbroken().frames[static_cast<std::size_t>(expected + k)].ms - ms)
            << "frame " << k << " after the start";
    // The music from the target's sample on: nearer the song there than 5 ms
    // either side (a seek lands on a row and renders on to the very sample).
    const auto at = static_cast<std::size_t>(midas::sampleAt(static_cast<double>(ms) / 1000.0, rate));
    const std::size_t after = 4096, span = 9600; // past the ramp in
    if (run.music.size() < 2 * (after + span))
        return; // the show's last frame: it ends at once
    const double here = distance(run.music, after, at + after, span);
    for (const long off : {-240L, 240L})
        EXPECT_LT(here * 4, distance(run.music, after, at + after + static_cast<std::size_t>(off), span))
            << "the music lands " << static_cast<double>(off) / 48.0 << " ms off";
}

long boundary(std::size_t stage) { return unbroken().frames[static_cast<std::size_t>(stageFirsts()[stage])].ms; }

INSTANTIATE_TEST_SUITE_P(
    EveryStage, SeekTable,
    testing::Values(SeekCase{"fire_second_frame", [] { return 25L; }},
                    SeekCase{"fire_between_frames", [] { return 7712L; }},
                    SeekCase{"before_3D1", [] { return boundary(1) - 1; }},
                    SeekCase{"before_3D1_by_85ms", [] { return boundary(1) - 85; }},
                    SeekCase{"3D1_first_frame", [] { return boundary(1); }},
                    SeekCase{"3D1_just_after", [] { return boundary(1) + 1; }},
                    SeekCase{"3D1_middle", [] { return boundary(1) + 9013; }},
                    SeekCase{"before_3D2", [] { return boundary(2) - 1; }},
                    SeekCase{"before_3D2_by_85ms", [] { return boundary(2) - 85; }},
                    SeekCase{"3D2_first_frame", [] { return boundary(2); }},
                    SeekCase{"3D2_middle", [] { return boundary(2) + 12345; }},
                    SeekCase{"before_Plasma", [] { return boundary(3) - 1; }},
                    SeekCase{"before_Plasma_by_85ms", [] { return boundary(3) - 85; }},
                    SeekCase{"Plasma_first_frame", [] { return boundary(3); }},
                    SeekCase{"Plasma_last_frame", [] { return unbroken().frames.back().ms; }}),
    [](const testing::TestParamInfo<SeekCase>& row) { return row.param.what; });

TEST_F(Player, AStageByNameStartsAtItsFirstFrame)
{
    for (const int stage : {1, 3}) {
        ShowOptions options;
        options.startStage = stage;
        const ShowRun run = play(options, [](long frame) { return frame >= 2; });
        expectFramesFrom(run, 0, stageFirsts()[static_cast<std::size_t>(stage)], 3, showTable[stage].name);
    }
}

TEST_F(Player, AStartPastTheEndIsRefused)
{
    ShowOptions options;
    options.startSeconds = 9 * 60;
    const ShowRun run = play(options);
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(run.frames.empty());
    EXPECT_NE(run.err.find("--start 9:00.0 is not before the show's end at 2:"), std::string::npos) << run.err;
}

// A key while the show plays: where the frame after it must be.
struct KeyCase {
    const char* what;
    int key;
    long atFrame;                      // the key is pressed after this frame of the unbroken show
    std::function<long(long)> expected; // the frame shown next, from the frame pressed after
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.what; }

class ControlKeys : public Player, public testing::WithParamInterface<KeyCase> {};

TEST_P(ControlKeys, MoveToTheFrameOfTheirTimeAndTheShowGoesOn)
{
    const KeyCase& c = GetParam();
    const long press = c.atFrame;
    constexpr long following = 60;
    const ShowRun run = play(ShowOptions{}, [&c, press](long frame) {
                             if (frame == press)
                                 headless::pressKey(c.key);
                             return frame >= press + 1 + following;
                         });
    ASSERT_EQ(run.code, 0) << run.err;
    expectFramesFrom(run, 0, 0, press + 1, "before the key");
    expectFramesFrom(run, press + 1, c.expected(press), following, c.what);
}

long fiveSecondsFrom(long frame, long sign)
{
    return shownAt(unbroken().frames[static_cast<std::size_t>(frame)].ms + sign * 5000);
}

INSTANTIATE_TEST_SUITE_P(
    WhileItPlays, ControlKeys,
    testing::Values(
        KeyCase{"right", Key::right, 100, [](long f) { return fiveSecondsFrom(f, 1); }},
        KeyCase{"right_into_the_next_stage", Key::right, 1250, [](long f) { return fiveSecondsFrom(f, 1); }},
        KeyCase{"left", Key::left, 600, [](long f) { return fiveSecondsFrom(f, -1); }},
        KeyCase{"left_before_the_start", Key::left, 50, [](long) { return 0L; }},
        KeyCase{"page_down", Key::pageDown, 30, [](long) { return stageFirsts()[1]; }},
        KeyCase{"down", Key::down, 30, [](long) { return stageFirsts()[1]; }},
        KeyCase{"page_up_from_the_first_stage", Key::pageUp, 30, [](long) { return 0L; }},
        KeyCase{"home", Key::home, 40, [](long) { return 0L; }}),
    [](const testing::TestParamInfo<KeyCase>& row) { return std::string(row.param.what); });

TEST_F(Player, StageKeysGoFromStageToStage)
{
    // Down twice, then Up: the second stage's first frame, the third's, the second's.
    const ShowRun run = play(ShowOptions{}, [](long frame) {
                             if (frame == 5 || frame == 6 || frame == 7)
                                 headless::pressKey(frame == 7 ? Key::up : Key::pageDown);
                             return frame >= 20;
                         });
    const std::vector<long> firsts = stageFirsts();
    expectFramesFrom(run, 6, firsts[1], 1, "down");
    expectFramesFrom(run, 7, firsts[2], 1, "down again");
    expectFramesFrom(run, 8, firsts[1], 10, "up");
}

TEST_F(Player, APauseHoldsPictureAndMusicAndResumesFromTheVerySample)
{
    constexpr long pauseAfter = 1500; // in the second stage
    long waits = 0;
    std::string pausedStatus;
    bool pausedShown = false;
    Script script;
    script.afterFrame = [](long frame) {
        if (frame == pauseAfter)
            headless::pressKey(' ');
        return frame >= pauseAfter + 400;
    };
    script.onWait = [&] {
        pausedStatus = control().statusLine;
        pausedShown = control().statusShown;
        if (++waits == 24) // six seconds asleep
            headless::pressKey('p');
    };
    const ShowRun run = play(ShowOptions{}, script.afterFrame, script.onWait);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(waits, 24);
    EXPECT_TRUE(pausedShown);
    EXPECT_NE(pausedStatus.find("  3D1  paused"), std::string::npos) << pausedStatus;
    // No frame while paused; then the same frames as if it had not been.
    expectFramesFrom(run, 0, 0, pauseAfter + 401, "paused and resumed");
    EXPECT_GE(run.frames[pauseAfter + 1].ms - run.frames[pauseAfter].ms, 6000);

    // The music: the same up to the pause, the song's next samples ramped down,
    // silence, the same samples ramped up, and from there the same music.
    const auto& ref = unbroken().music;
    const auto& got = run.music;
    const double pausedSeconds = static_cast<double>(unbroken().frames[pauseAfter + 1].ms) / 1000.0;
    const std::size_t pausedAt = midas::sampleAt(pausedSeconds, rate);
    const std::size_t ramp = static_cast<std::size_t>(midas::fadeSeconds * rate);
    const std::size_t resumedAt = pausedAt + 6 * rate; // what was heard goes on through the pause
    ASSERT_GT(got.size(), 2 * (resumedAt + 8 * rate));
    for (std::size_t i = 2 * (pausedAt + ramp); i < 2 * resumedAt; ++i)
        ASSERT_EQ(got[i], 0) << "silence while paused, sample " << i / 2;
    for (std::size_t i = 0; i < 2 * pausedAt; ++i)
        ASSERT_EQ(got[i], ref[i]) << "before the pause, sample " << i / 2;
    for (std::size_t i = 0; i < ramp; ++i)
        for (int c = 0; c < 2; ++c) {
            const double down = 1.0 - static_cast<double>(i + 1) / static_cast<double>(ramp);
            const double up = static_cast<double>(i + 1) / static_cast<double>(ramp);
            const std::int16_t sample = ref[2 * (pausedAt + i) + c];
            ASSERT_EQ(got[2 * (pausedAt + i) + c], std::lround(sample * down)) << "ramp down " << i;
            ASSERT_NEAR(got[2 * (resumedAt + i) + c], sample * up, 0.5) << "ramp up " << i;
        }
    for (std::size_t i = ramp; i < 8 * static_cast<std::size_t>(rate); ++i)
        ASSERT_EQ(got[2 * (resumedAt + i)], ref[2 * (pausedAt + i)]) << "after the resume, sample " << i;
}

TEST_F(Player, StepsGoOneFrameOnAndBackWhilePaused)
{
    const long first3d = stageFirsts()[1];
    const long pauseAfter = first3d - 3;
    long waits = 0;
    const int keys[] = {'.', '.', '.', '.', ',', ',', ','};
    Script script;
    script.afterFrame = [pauseAfter](long frame) {
        if (frame == pauseAfter)
            headless::pressKey('p');
        return false;
    };
    script.onWait = [&] {
        ++waits;
        if (waits <= 7)
            headless::pressKey(keys[waits - 1]);
        else
            control().closeRequested = true;
    };
    const ShowRun run = play(ShowOptions{}, script.afterFrame, script.onWait);
    ASSERT_EQ(run.code, 0) << run.err;
    // On across the stage's end (its last frame gives way to the next stage's
    // first at the same time, and a step shows each), then back.
    const long on[] = {first3d - 2, first3d - 1, first3d, first3d + 1, first3d, first3d - 1, first3d - 2};
    ASSERT_EQ(run.frames.size(), static_cast<std::size_t>(pauseAfter + 1 + 7));
    for (int i = 0; i < 7; ++i)
        expectFramesFrom(run, pauseAfter + 1 + i, on[i], 1, "step " + std::to_string(i));
}

TEST_F(Player, PausedAsAStageEndsAStepShowsTheNextStagesFirstFrame)
{
    const long first3d = stageFirsts()[1];
    long waits = 0;
    std::string pausedStatus;
    std::array<std::uint32_t, 256> firePalette{}, pausedPalette{};
    const ShowRun run = play(
        ShowOptions{},
        [first3d, &firePalette](long frame) {
            if (frame == first3d - 1) { // the fire's last frame: the next stage begins before the key is read
                headless::pressKey(' ');
                firePalette = control().palette;
            }
            return false;
        },
        [&] {
            if (++waits == 1) {
                pausedStatus = control().statusLine;
                pausedPalette = control().redrawPalette;
                headless::pressKey('.');
            } else {
                control().closeRequested = true;
            }
        });
    ASSERT_EQ(run.frames.size(), static_cast<std::size_t>(first3d + 1));
    expectFramesFrom(run, first3d, first3d, 1, "the step");
    EXPECT_EQ(pausedStatus.substr(pausedStatus.size() - 14), "  fire  paused") << pausedStatus;
    EXPECT_EQ(pausedPalette, firePalette) << "the fire's last frame, held, in the next stage's colours";
}

TEST_F(Player, StepsAreIgnoredWhileItPlays)
{
    const ShowRun run = play(ShowOptions{}, [](long frame) {
                             if (frame == 10)
                                 headless::pressKey(',');
                             return frame >= 30;
                         });
    expectFramesFrom(run, 0, 0, 31, "a step key while playing");
}

TEST_F(Player, TheStatusLineShowsForTwoSecondsAfterAKeyOutsideTheFrame)
{
    std::vector<std::string> lines;
    std::vector<bool> shown;
    const ShowRun run = play(ShowOptions{}, [&](long frame) {
                             lines.push_back(control().statusLine);
                             shown.push_back(control().statusShown);
                             if (frame == 10)
                                 headless::pressKey(Key::right);
                             return frame >= 200;
                         });
    EXPECT_FALSE(shown[10]);
    EXPECT_TRUE(shown[11]);
    EXPECT_EQ(lines[11].substr(0, 9), "0:05.3 / ") << lines[11];
    EXPECT_EQ(lines[11].substr(lines[11].size() - 6), "  fire") << lines[11];
    EXPECT_TRUE(shown[11 + 79]);  // 1.975 s later
    EXPECT_FALSE(shown[11 + 81]); // 2.025 s
}

TEST_F(Player, ALoopStartsTheShowAgainExactly)
{
    ShowOptions options;
    options.loop = true;
    options.startSeconds = static_cast<double>(unbroken().frames.back().ms - 2000) / 1000.0;
    const long tail = static_cast<long>(unbroken().frames.size()) - shownAt(unbroken().frames.back().ms - 2000);
    const ShowRun run = play(options, [tail](long frame) { return frame >= tail + 1200; });
    ASSERT_EQ(run.code, 0) << run.err;
    expectFramesFrom(run, 0, shownAt(unbroken().frames.back().ms - 2000), tail, "to the end");
    expectFramesFrom(run, tail, 0, 1200, "again from the start");
}

TEST_F(Player, EscapeEndsAPausedShow)
{
    Script script;
    script.afterFrame = [](long frame) {
        if (frame == 3)
            headless::pressKey(' ');
        return false;
    };
    script.onWait = [] { headless::pressKey(Key::escape); };
    const ShowRun run = play(ShowOptions{}, script.afterFrame, script.onWait);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.frames.size(), 4u);
}

// The one stage whose effect draws random numbers is the first: a stage made
// anew there starts them from the seed, and the others must leave them be.
TEST(RandomNumbers, OnlyTheFirstStageDrawsThem)
{
    resetShowState();
    for (std::size_t i = 1; i < showTable.size(); ++i) {
        EffectFrames frames(showTable[i].make());
        for (int n = 0; n < 50; ++n)
            frames.next();
        EXPECT_EQ(randomState, randomSeed) << showTable[i].name;
    }
}

TEST(StartOption, TakesATimeOrAStageName)
{
    struct Row {
        std::vector<const char*> args;
        bool ok;
        double seconds;
        int stage;
        bool loop;
    };
    const Row rows[] = {
        {{"--start", "95"}, true, 95.0, -1, false},
        {{"--start", "1:35.25", "--loop"}, true, 95.25, -1, true},
        {{"--start", "plasma"}, true, 0.0, 3, false},
        {{"--start", "3D1"}, true, 0.0, 1, false},
        {{"--start", "fire", "--start", "12"}, true, 12.0, -1, false},
        {{"--start", "1:75"}, false, 0, -1, false},
        {{"--start", "cube"}, false, 0, -1, false},
        {{"--start"}, false, 0, -1, false},
    };
    for (const Row& row : rows) {
        std::vector<const char*> argv{"demo"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data(), true);
        const std::string what = row.args.size() > 1 ? row.args[1] : "(none)";
        if (!row.ok) {
            EXPECT_EQ(line.action, CommandLine::Action::usageError) << what;
            continue;
        }
        EXPECT_EQ(line.action, CommandLine::Action::show) << what << ": " << line.error;
        EXPECT_DOUBLE_EQ(line.startSeconds, row.seconds) << what;
        EXPECT_EQ(line.startStage, row.stage) << what;
        EXPECT_EQ(line.loop, row.loop) << what;
    }
    const char* bad[] = {"demo", "--start", "cube"};
    EXPECT_EQ(parseCommandLine(3, bad, true).error,
              "--start 'cube': expected seconds (95, 95.5) or minutes and seconds (1:35) or a stage (fire, 3D1, "
              "3D2, Plasma)");
}

TEST(StatusLine, StaysInItsBandAtTheWindowsBottomLeft)
{
    ptc::StatusLayout layout;
    for (const auto& [w, h] : {std::pair{320, 200}, std::pair{1600, 1200}, std::pair{3840, 2160}}) {
        ptc::layoutStatus("1:05.3 / 2:40.5  3D1  paused", w, h, layout);
        EXPECT_GT(layout.count, 50);
        const ptc::StatusRect& band = layout.band;
        EXPECT_EQ(band.x, h / 360 < 1 ? 2 : 2 * (h / 360));
        EXPECT_EQ(band.y + band.h + band.x, h);
        EXPECT_LE(band.x + band.w, w);
        for (int i = 0; i < layout.count; ++i) {
            const ptc::StatusRect& r = layout.runs[static_cast<std::size_t>(i)];
            EXPECT_TRUE(r.x >= band.x && r.y >= band.y && r.x + r.w <= band.x + band.w &&
                        r.y + r.h <= band.y + band.h);
        }
    }
    ptc::layoutStatus("", 800, 600, layout);
    EXPECT_EQ(layout.count, 0);
    EXPECT_EQ(layout.band.w, 0);
}

} // namespace
