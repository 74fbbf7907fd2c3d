// The live sound layer (libopenmpt through SDL's silent "dummy" audio driver).
#include "driver/show.h"
#include "platform/console/clock.h"
#include "platform/sdl/audio.h"
#include "platform/sound/midas.h"
#include "platform/sound/sound_backend.h"
#include "platform/system/interrupt.h"
#include "support/files.h"
#include "support/headless.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The module from the source tree, which the tests copy or alter into each test's own folder as
// zantor.xm.
const fs::path committedModule = fs::path(ZANTOR_SOURCE_DIR) / "assets" / "zantor.xm";

// Writes into the current folder, which SetUp has made the test's own; an existing zantor.xm is
// replaced, and an empty vector leaves an empty file.
void writeModule(const std::vector<char>& bytes)
{
    std::ofstream out("zantor.xm", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs each test in a folder of its own, which the show reads "zantor.xm" from.
class LiveSound : public testing::Test {
protected:
    // The backend selection is cleared with nullptr here and again in TearDown, so a backend one
    // test chose never reaches the next.
    void SetUp() override
    {
        headless::reset();
        midas::selectSoundBackend(nullptr);
        folder_ = std::make_unique<TempFolder>();
    }

    // Undoes SetUp in reverse order: the folder first, then the backend selection and the headless
    // state.
    void TearDown() override
    {
        folder_.reset();
        midas::selectSoundBackend(nullptr);
        headless::reset();
    }

    // Runs the whole show on the headless display and virtual clock, but with the live SDL sound
    // factory, and returns the show's exit code with its standard output in out.
    int runCapturing(std::string& out)
    {
        testing::internal::CaptureStdout();
        const int code = runShow(ShowOptions{true}, headless::platform(sdl::makeLiveSound));
        out = testing::internal::GetCapturedStdout();
        return code;
    }

    std::unique_ptr<TempFolder> folder_;
};

// One bad-file row: a name used for the test name, a step that builds zantor.xm (from the
// committed module's bytes or without them), and the exact text expected after "MIDAS error: ".
struct UnplayableCase {
    const char* what;
    void (*prepare)(const std::vector<char>& module);
    const char* message;
};

// Makes gtest print a row by its name rather than as raw bytes.
void PrintTo(const UnplayableCase& c, std::ostream* out) { *out << c.what; }

// The first bytes of the module, for the truncation rows; bytes must not exceed module.size().
std::vector<char> prefix(const std::vector<char>& module, std::size_t bytes)
{
    return std::vector<char>(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(bytes));
}

class UnplayableModule : public LiveSound, public testing::WithParamInterface<UnplayableCase> {};

// Every bad file must end the show with code 1, print only its own message, and open no window, so
// the module is checked before the display is opened. The size check keeps the truncation points
// and header offsets inside the file.
TEST_P(UnplayableModule, EndsTheShowBeforeAnyWindow)
{
    const std::vector<char> module = bytesOf(committedModule);
    ASSERT_GT(module.size(), 4000u);
    GetParam().prepare(module);
    std::string out;
    EXPECT_EQ(runCapturing(out), 1);
    EXPECT_EQ(out, std::string("\nMIDAS error: ") + GetParam().message + "\n");
    EXPECT_EQ(headless::control().opens, 0);
}

// The message shared by the truncated files and by the row with impossible instrument and sample
// counts.
const char* const damaged = "zantor.xm: truncated or damaged, not a module that can be played";

// The committed module with one 16-bit header field changed.
std::vector<char> patched(std::vector<char> module, std::size_t offset, std::uint16_t value)
{
    // The value goes in low byte first: 257 is written as 0x01, 0x01, and 0xFFFF as 0xFF, 0xFF.
    // The module is taken by value, so calls can be nested and the caller's bytes stay unchanged.
    module[offset] = static_cast<char>(value & 0xFF);
    module[offset + 1] = static_cast<char>(value >> 8);
    return module;
}

// Byte offsets in the extended module header: the version, the song length, the instrument count,
// the default speed, and the start of the order table.
constexpr std::size_t versionField = 58, songLengthField = 64, instrumentCountField = 72, speedField = 76,
                      orderTable = 80;

std::uint32_t le(const std::vector<char>& m, std::size_t at, int bytes)
{
    // Little-endian read of up to four bytes, highest byte first so each shift moves the bytes
    // read so far up: the bytes 0x34, 0x12 give 0x1234. at + bytes must lie within m.
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(m[at + static_cast<std::size_t>(i)]);
    return v;
}

// Where the first instrument's header starts: past the header and every pattern.
std::size_t firstInstrument(const std::vector<char>& m)
{
    // The header size at offset 60 counts from offset 60 itself; each pattern then adds its own
    // header length (the 4 bytes at its start) and its packed data size (the 2 bytes at +7). For
    // example, a header size of 276 puts at = 336, and a pattern with a 9-byte header and 100
    // bytes of data moves it to 445.
    std::size_t at = 60 + le(m, 60, 4);
    for (std::uint32_t p = 0; p < le(m, 70, 2); ++p)
        at += le(m, at, 4) + le(m, at + 7, 2);
    return at;
}

// Each row's name becomes its test's name through the lambda at the end.
INSTANTIATE_TEST_SUITE_P(
    BadFiles, UnplayableModule,
    testing::Values(
        UnplayableCase{"missing", [](const std::vector<char>&) {}, "zantor.xm: No such file or directory"},
        UnplayableCase{"directory", [](const std::vector<char>&) { fs::create_directory("zantor.xm"); },
                       "zantor.xm: not a regular file (a directory)"},
        // Each of these would block or read without end if opened as a file.
        UnplayableCase{"named_pipe", [](const std::vector<char>&) { ASSERT_EQ(mkfifo("zantor.xm", 0600), 0); },
                       "zantor.xm: not a regular file (a named pipe)"},
        UnplayableCase{"device", [](const std::vector<char>&) { fs::create_symlink("/dev/zero", "zantor.xm"); },
                       "zantor.xm: not a regular file (a character device)"},
        UnplayableCase{"too_large",
                       [](const std::vector<char>& m) {
                           writeModule(m);
                           // One byte past 64 MiB, so only the size can make this file unplayable;
                           // its start is still the valid module.
                           fs::resize_file("zantor.xm", 64u * 1024 * 1024 + 1); // sparse: nothing is written
                       },
                       "zantor.xm: too large to be a module that can be played"},
        // Modules the player would load and then play silently or never move on.
        UnplayableCase{"version_0", [](const std::vector<char>& m) { writeModule(patched(m, versionField, 0)); },
                       "zantor.xm: extended module version 0x0000 is unknown, not a module that can be played"},
        UnplayableCase{"song_length_0", [](const std::vector<char>& m) { writeModule(patched(m, songLengthField, 0)); },
                       "zantor.xm: song length 0 outside 1..256, not a module that can be played"},
        UnplayableCase{"song_length_257",
                       [](const std::vector<char>& m) { writeModule(patched(m, songLengthField, 257)); },
                       "zantor.xm: song length 257 outside 1..256, not a module that can be played"},
        // Songs that would never move on: the show would stay in its first stage.
        UnplayableCase{"orders_name_no_pattern",
                       [](const std::vector<char>& m) {
                           std::vector<char> bad = m;
                           // Every order in the song's length is set to 0xFF, so each names
                           // pattern 255, a pattern the module does not have.
                           std::fill_n(bad.begin() + orderTable, le(m, songLengthField, 2), '\xff');
                           writeModule(bad);
                       },
                       "zantor.xm: order 0 names pattern 255 of 63, a song that cannot be played"},
        UnplayableCase{"speed_65535", [](const std::vector<char>& m) { writeModule(patched(m, speedField, 0xFFFF)); },
                       "zantor.xm: speed 65535 and tempo 125 outside 1..31 and 32..255, a song that would not move on"},
        // Counts no module holds, that would make a check loop billions of times.
        UnplayableCase{"65535_instruments_of_65535_samples_in_empty_headers",
                       [](const std::vector<char>& m) {
                           const std::size_t at = firstInstrument(m);
                           // At the first instrument: its 4-byte header size is set to 0 as two
                           // 16-bit zeros, and likewise the 4-byte sample header size at +29; then
                           // its sample count at +27 and the module's instrument count both become
                           // 65535. The expected result is the short damaged message, not a check
                           // that runs 65535 × 65535 times.
                           std::vector<char> bad = patched(patched(m, at, 0), at + 2, 0); // header size 0
                           bad = patched(patched(bad, at + 29, 0), at + 31, 0);           // sample header size 0
                           writeModule(patched(patched(bad, at + 27, 0xFFFF), instrumentCountField, 0xFFFF));
                       },
                       damaged},
        UnplayableCase{"no_instruments",
                       [](const std::vector<char>& m) { writeModule(patched(m, instrumentCountField, 0)); },
                       "zantor.xm: no instrument has sample data, nothing to play"},
        UnplayableCase{"empty", [](const std::vector<char>&) { writeModule({}); },
                       "zantor.xm: empty file, not a module that can be played"},
        UnplayableCase{"garbage", [](const std::vector<char>&) { writeModule(std::vector<char>(5000, 'x')); },
                       "zantor.xm: not a module that can be played"},
        UnplayableCase{"truncated_header", [](const std::vector<char>& m) { writeModule(prefix(m, 200)); }, damaged},
        UnplayableCase{"truncated_samples", [](const std::vector<char>& m) { writeModule(prefix(m, m.size() / 2)); },
                       damaged}),
    [](const testing::TestParamInfo<UnplayableCase>& row) { return std::string(row.param.what); });

TEST_F(LiveSound, AnAudioDeviceThatCannotStartIsReported)
{
    writeModule(bytesOf(committedModule));
    // An SDL audio driver that does not exist makes the live backend fail when it starts.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string out;
    const int code = runCapturing(out);
    // Restored before any assertion, since the ASSERT_GE below returns early on failure and the
    // later tests expect the dummy driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(code, 1);
    // rfind with position 0 can only match at the start, so this checks that out begins with the
    // prefix.
    EXPECT_EQ(out.rfind("\nMIDAS error: cannot start audio: ", 0), 0u) << out;
    const std::string hint = "(--nosound plays the show without sound)\n";
    ASSERT_GE(out.size(), hint.size());
    EXPECT_EQ(out.substr(out.size() - hint.size()), hint) << "the message ends with the way to watch anyway";
}

// Order 0 lasts 32 rows of 0.12 s. The position must move on with what is heard
// (or, without a device, with the clock): never ahead of it by more than one
// device buffer, and soon after it.
class SongPosition : public LiveSound,
                     public testing::WithParamInterface<std::unique_ptr<midas::SoundBackend> (*)()> {};

// 32 rows of 0.12 s put the move to order 1 at 3.84 s. The lower bound allows 30 ms for one device
// buffer, and the upper bound allows one second of lag. The loop polls every 5 ms for at most 8 s;
// if it times out, position stays 0 and movedAt stays -1, so both checks below fail.
TEST_P(SongPosition, FollowsTheMusicBeingHeard)
{
    using Clock = std::chrono::steady_clock;
    // GetParam() is a backend factory, the live SDL one or the silent one, and calling it makes
    // the backend for this run.
    midas::selectSoundBackend(GetParam()());
    writeModule(bytesOf(committedModule));
    // The start-up calls run in this order before a module is loaded, and && stops at the first
    // that fails.
    ASSERT_TRUE(MIDASstartup() && MIDASconfig() && MIDASinit() && MIDASstartBackgroundPlay(0));
    MIDASmodule module = MIDASloadModule("zantor.xm");
    ASSERT_NE(module, nullptr) << MIDASgetErrorMessage(MIDASgetLastError());
    MIDASmodulePlayHandle play = MIDASplayModule(module, 1);
    ASSERT_NE(play, 0u);
    const Clock::time_point start = Clock::now();
    MIDASplayStatus status{};
    double movedAt = -1;
    while (Clock::now() - start < std::chrono::seconds(8)) {
        ASSERT_TRUE(MIDASgetPlayStatus(play, &status));
        if (status.position >= 1) {
            movedAt = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(status.position, 1u);
    EXPECT_GE(movedAt, 3.84 - 0.030);
    EXPECT_LE(movedAt, 3.84 + 1.0);
    // Shut down in the reverse order of the start-up: the module first, then background play and
    // the library.
    EXPECT_TRUE(MIDASstopModule(play));
    EXPECT_TRUE(MIDASfreeModule(module));
    EXPECT_TRUE(MIDASstopBackgroundPlay());
    EXPECT_TRUE(MIDASclose());
}

// Stopping the module ramps the music to silence over 30 ms: no click.
TEST_F(LiveSound, StoppingTheMusicFadesItOut)
{
    writeModule(bytesOf(committedModule));
    ptc::IdealClock clock;
    std::vector<std::int16_t> heard;
    // The callback receives n stereo frames as 2n interleaved samples, and every one is kept for
    // the checks below.
    midas::selectSoundBackend(midas::makeClockedSound(clock, 48000, [&heard](const std::int16_t* s, std::size_t n) {
        heard.insert(heard.end(), s, s + 2 * n);
    }));
    ASSERT_TRUE(MIDASstartup() && MIDASconfig() && MIDASinit() && MIDASstartBackgroundPlay(0));
    MIDASmodule module = MIDASloadModule("zantor.xm");
    ASSERT_NE(module, nullptr);
    MIDASmodulePlayHandle play = MIDASplayModule(module, 1);
    // On the ideal clock, sleeping to 30 s makes the backend produce exactly 30 s of sound: 2 × 30
    // × 48000 = 2,880,000 samples.
    clock.sleepUntil(30.0); // the opening at its fullest
    MIDASplayStatus status{};
    MIDASgetPlayStatus(play, &status);
    const std::size_t beforeStop = heard.size();
    ASSERT_EQ(beforeStop, 2u * 30u * 48000u);
    EXPECT_TRUE(MIDASstopModule(play));
    // 1440 frames at 48 kHz is the 30 ms fade, so stopping must add exactly that much more.
    ASSERT_EQ(heard.size() - beforeStop, 2u * 1440u) << "30 ms more";
    auto level = [&](std::size_t from, std::size_t to) { // peak of stereo frames from..to after the stop
        int peak = 0;
        for (std::size_t i = beforeStop + 2 * from; i < beforeStop + 2 * to; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(heard[i])));
        return peak;
    };
    // The loudest sample of the last 30 ms before the stop is the level the fade starts from.
    int before = 0;
    for (std::size_t i = beforeStop - 2 * 1440; i < beforeStop; ++i)
        before = std::max(before, std::abs(static_cast<int>(heard[i])));
    ASSERT_GT(before, 1000) << "music was playing";
    // Frames 1080 to 1440 are the last 7.5 ms of the fade, and they must be below a third of the
    // level before the stop.
    EXPECT_LT(level(1080, 1440), before / 3) << "the last quarter is quiet";
    EXPECT_EQ(heard.back(), 0) << "it ends at silence";
    // heard.size() - 2 and heard.size() - 4 are the left samples of the last two frames; the right
    // sample of the last frame is heard.back(), already checked to be 0.
    EXPECT_LT(std::abs(static_cast<int>(heard[heard.size() - 2])) + std::abs(static_cast<int>(heard[heard.size() - 4])),
              200)
        << "no jump at the end";
    EXPECT_TRUE(MIDASfreeModule(module) && MIDASstopBackgroundPlay() && MIDASclose());
}

#ifndef _WIN32
// Without a device the music follows the machine's clock; a process stopped
// (Ctrl+Z, SIGSTOP) and continued goes on where it was, as a device would,
// instead of jumping over the time it stood.
TEST_F(LiveSound, SilentMusicGoesOnWhereItWasAfterTheProgramWasStopped)
{
    writeModule(bytesOf(committedModule));
    midas::selectSoundBackend(midas::makeSilentSound());
    // The handlers let the SIGCONT raised below reach the sound layer, just as it would after a
    // real stop and continue.
    os::installInterruptHandlers();
    ASSERT_TRUE(MIDASstartup() && MIDASconfig() && MIDASinit() && MIDASstartBackgroundPlay(0));
    MIDASmodule module = MIDASloadModule("zantor.xm");
    MIDASmodulePlayHandle play = MIDASplayModule(module, 1);
    MIDASplayStatus status{};
    ASSERT_TRUE(MIDASgetPlayStatus(play, &status));
    // 4.2 s is past order 0's 3.84 s, so if the silent clock counted this time, position would
    // already be 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(4200)); // past order 0's 3.84 s, as if stopped
    std::raise(SIGCONT);
    EXPECT_TRUE(MIDASgetPlayStatus(play, &status));
    EXPECT_EQ(status.position, 0u) << "the time the program stood still was played over";
    EXPECT_TRUE(MIDASstopModule(play) && MIDASfreeModule(module) && MIDASstopBackgroundPlay() && MIDASclose());
    // The handlers installed for this test are put back so that later tests run without them.
    os::restoreInterruptHandlers();
}
#endif

// The rows are named by index: the first factory is "live" and the second is "silent".
INSTANTIATE_TEST_SUITE_P(LiveAndSilent, SongPosition, testing::Values(sdl::makeLiveSound, midas::makeSilentSound),
                         [](const auto& row) { return row.index == 0 ? std::string("live") : std::string("silent"); });

TEST_F(LiveSound, WithoutAnAudioDeviceTheShowPlaysSilentlyAndBadModulesStillFail)
{
    // With no usable SDL driver, the show is given the silent backend directly, and module checks
    // must still run.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const auto runSilent = [](std::string& out) {
        testing::internal::CaptureStdout();
        const int code = runShow(ShowOptions{true}, headless::platform(midas::makeSilentSound));
        out = testing::internal::GetCapturedStdout();
        return code;
    };
    std::string out;
    writeModule(std::vector<char>(5000, 'x'));
    EXPECT_EQ(runSilent(out), 1);
    EXPECT_EQ(out, "\nMIDAS error: zantor.xm: not a module that can be played\n");

    writeModule(bytesOf(committedModule));
    // Escape is queued during the 10th presented frame; the show ends with code 0 and no output
    // after presenting 11 frames in all.
    headless::control().onUpdate = [](const std::uint8_t*, const std::uint32_t*) {
        if (headless::control().updates == 10)
            headless::pressKey(27);
    };
    EXPECT_EQ(runSilent(out), 0);
    // Restored for the tests that follow, which expect the dummy driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(headless::control().updates, 11);
}

} // namespace
