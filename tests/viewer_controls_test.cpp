// What the viewer controls: the command line, the window's size and scaling,
// screenshots and the switch between full screen and a window.
#include "driver/option_reader.h"
#include "driver/options.h"
#include "platform/sdl/notice.h"
#include "platform/system/files.h"
#include "platform/console/frame.h"
#include "platform/console/scaling.h"
#include "show_fixture.h"
#include "support/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Action = CommandLine::Action;
using headless::control;

// arguments follow the program name; windowedByDefault goes to parseCommandLine, and windowed and
// sound are checked only when the action is show.
struct OptionCase {
    std::vector<const char*> arguments;
    bool windowedByDefault;
    Action action;
    bool windowed;
    bool sound;
};

// Names each case by its arguments in gtest output.
void PrintTo(const OptionCase& c, std::ostream* out)
{
    for (const char* a : c.arguments)
        *out << a << " ";
}

class Options : public testing::TestWithParam<OptionCase> {};

TEST_P(Options, AreReadAsTheViewerMeantThem)
{
    const OptionCase& c = GetParam();
    // argv[0] stands in as the program name.
    std::vector<const char*> argv{"demo"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data(), c.windowedByDefault);
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::show) {
        EXPECT_EQ(line.windowed, c.windowed);
        EXPECT_EQ(line.sound, c.sound);
    }
    // The error must quote the last argument. In the case --fullscreen --nosound --window, it must
    // name --window.
    if (c.action == Action::usageError) {
        EXPECT_NE(line.error.find(c.arguments.back()), std::string::npos) << line.error;
    }
}

// The table shows that a repeated --window is accepted, --version followed by --help gives help, a
// bare file name is a usage error, and --help followed by -x is still read through to the error.
INSTANTIATE_TEST_SUITE_P(
    Table, Options,
    testing::Values(OptionCase{{}, false, Action::show, false, true}, OptionCase{{}, true, Action::show, true, true},
                    OptionCase{{"--window"}, false, Action::show, true, true},
                    OptionCase{{"--fullscreen"}, true, Action::show, false, true},
                    OptionCase{{"--window", "--fullscreen"}, true, Action::usageError, false, true},
                    OptionCase{{"--fullscreen", "--nosound", "--window"}, false, Action::usageError, false, true},
                    OptionCase{{"--window", "--window"}, false, Action::show, true, true},
                    OptionCase{{"--nosound"}, true, Action::show, true, false},
                    OptionCase{{"--help"}, false, Action::help, false, true},
                    OptionCase{{"-h"}, false, Action::help, false, true},
                    OptionCase{{"--version"}, false, Action::version, false, true},
                    OptionCase{{"--version", "--help"}, false, Action::help, false, true},
                    OptionCase{{"--nosound", "--bogus"}, false, Action::usageError, false, true},
                    OptionCase{{"zantor.xm"}, false, Action::usageError, false, true},
                    OptionCase{{"--help", "-x"}, false, Action::usageError, false, true}));

// The one reader every program's command line goes through: its words for
// each mistake, and what it takes as an option's value.
struct ReadCase {
    std::vector<const char*> arguments;
    const char* error; // "" when read
    const char* out;   // --out's value after reading
};

void PrintTo(const ReadCase& c, std::ostream* out)
{
    for (const char* a : c.arguments)
        *out << a << " ";
}

class OptionReader : public testing::TestWithParam<ReadCase> {};

TEST_P(OptionReader, SaysTheSameWordsForTheSameMistakes)
{
    const ReadCase& c = GetParam();
    std::string out;
    bool quiet = false, null = false;
    // --out takes a value and rejects "bad" with its own words; -q also sets quiet; --null
    // conflicts with --out.
    const Option options[] = {
        {"--out", nullptr, true,
         [&out](const std::string& value, std::string& why) {
             out = value;
             if (value == "bad")
                 why = "--out 'bad': not a name";
             // Returning false with why set makes readOptions fail with why as the whole error, as
             // the "--out bad" row expects.
             return value != "bad";
         }},
        {"--quiet", "-q", false, setting(quiet)},
        {"--null", nullptr, false, setting(null)},
    };
    const OptionConflict conflicts[] = {{"--null", "--out"}};
    std::vector<const char*> argv{"program"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string error;
    const bool read = readOptions(static_cast<int>(argv.size()), argv.data(), options, conflicts, error);
    // An empty expected error means reading succeeds.
    EXPECT_EQ(read, *c.error == '\0');
    EXPECT_EQ(error, c.error);
    // out shows how far reading got: with --out a --null the value was taken before the conflict
    // was found, but with --null --out a it was not.
    EXPECT_EQ(out, c.out);
}

// The last row expects a later --out to replace an earlier one.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionReader,
    testing::Values(ReadCase{{"--out", "a.mkv", "-q"}, "", "a.mkv"},
                    ReadCase{{"--bogus"}, "unknown option '--bogus'", ""},
                    ReadCase{{"a.mkv"}, "unknown option 'a.mkv'", ""},
                    ReadCase{{"--quiet", "--out"}, "--out needs a value", ""},
                    ReadCase{{"--out", "bad"}, "--out 'bad': not a name", "bad"},
                    ReadCase{{"--out", "a", "--null"}, "'--null' and '--out' cannot be given together", "a"},
                    ReadCase{{"--null", "--out", "a"}, "'--null' and '--out' cannot be given together", ""},
                    // A value is a value, even one spelt like an option.
                    ReadCase{{"--out", "--null"}, "", "--null"},
                    ReadCase{{"--out", "a", "--out", "b"}, "", "b"}));

TEST(Options, UsageNamesEveryOptionTheProgramAndWhereTheMusicIsLookedFor)
{
    const std::string usage = usageText("zantor-windowed");
    for (const char* option : {"--fullscreen", "--window", "--nosound", "--help", "--version"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    // rfind at position 0 checks that the text starts with this prefix.
    EXPECT_EQ(usage.rfind("usage: zantor-windowed [", 0), 0u);
    // The folder list comes from os::dataFileFolders, so the usage text follows the platform.
    EXPECT_NE(usage.find("zantor.xm looked for in " + os::dataFileFolders() + "."), std::string::npos);
}

// A message box's font is proportional: the columns of spaces become lines and tabs.
TEST(Options, UsageInABoxKeepsEachOptionWithItsWords)
{
    // Indented option lines become the option on one line and its words tab-indented below,
    // continuation lines included; other lines pass through unchanged.
    const struct {
        const char* text;
        const char* laidOut;
    } cases[] = {
        {"usage: demo [--fullscreen | --window]\n", "usage: demo [--fullscreen | --window]\n"},
        {"  --nosound     play without sound\n", "--nosound\n\tplay without sound\n"},
        {"  --desktop     started from the menu: a failure\n                is also shown\n",
         "--desktop\n\tstarted from the menu: a failure\n\tis also shown\n"},
        {"  --force, -y        replace it", "--force, -y\n\treplace it"},
        {"While it plays: Escape ends the show,\nfull screen.\n",
         "While it plays: Escape ends the show,\nfull screen.\n"},
        {"\n\n", "\n\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sdl::proportionalLayout(c.text), c.laidOut) << c.text;
}

// The window's output size, the texture size limit, and the expected scaling.
struct ScalingCase {
    int outW, outH, maxTexture;
    ptc::Scaling expected;
};

void PrintTo(const ScalingCase& c, std::ostream* out) { *out << c.outW << "x" << c.outH; }

class Scaling : public testing::TestWithParam<ScalingCase> {};

// The picture is the largest centred 4:3 rectangle; the nearest-neighbour stage
// the smallest whole multiple per axis that reaches it, within the texture limit.
TEST_P(Scaling, PictureAndNearestNeighbourStage)
{
    const ScalingCase& c = GetParam();
    // For 1920×1080, the picture is 1440×1080 at x 240. The stage is 1600×1200, because 5 × 320 is
    // the first multiple to reach 1440 and 6 × 200 the first to reach 1080.
    const ptc::Scaling s = ptc::chooseScaling(c.outW, c.outH, c.maxTexture);
    EXPECT_EQ(std::vector<int>({s.pictureX, s.pictureY, s.pictureW, s.pictureH, s.stageW, s.stageH}),
              std::vector<int>({c.expected.pictureX, c.expected.pictureY, c.expected.pictureW, c.expected.pictureH,
                                c.expected.stageW, c.expected.stageH}));
}

// For 7680×4320 with a 4096 limit, the stage is capped at 12 × 320 = 3840 and 20 × 200 = 4000, the
// largest multiples within the limit. For 533×400, 4:3 at width 533 gives height 399.75, which is
// taken as 399.
INSTANTIATE_TEST_SUITE_P(WindowSizes, Scaling,
                         testing::Values(ScalingCase{1920, 1080, 16384, {240, 0, 1440, 1080, 1600, 1200}},
                                         ScalingCase{1440, 1080, 16384, {0, 0, 1440, 1080, 1600, 1200}},
                                         ScalingCase{960, 720, 16384, {0, 0, 960, 720, 960, 800}},
                                         ScalingCase{800, 600, 16384, {0, 0, 800, 600, 960, 600}},
                                         ScalingCase{533, 400, 16384, {0, 0, 533, 399, 640, 400}},
                                         ScalingCase{500, 375, 16384, {0, 0, 500, 375, 640, 400}},
                                         ScalingCase{320, 240, 16384, {0, 0, 320, 240, 320, 400}},
                                         ScalingCase{1280, 1024, 16384, {0, 32, 1280, 960, 1280, 1000}},
                                         ScalingCase{100, 50, 16384, {17, 0, 66, 50, 320, 200}},
                                         ScalingCase{1, 1, 16384, {0, 0, 1, 1, 320, 200}},
                                         ScalingCase{7680, 4320, 4096, {960, 0, 5760, 4320, 3840, 4000}}));

// The processor's scaling against the two stages done the long way: the frame
// enlarged nearest-neighbour to the stage, then sampled bilinearly at each
// output pixel's centre, as a GPU reduces it. Within two steps per channel
// (weights in 256ths, rounded once per axis); nothing written beyond the
// picture's rows.
TEST(PictureScaler, MatchesTheTwoStagesDoneTheLongWay)
{
    // Fills the frame with the top byte of a linear congruential sequence, so every run sees the
    // same indices.
    std::vector<std::uint8_t> frame(frameBytes);
    std::uint32_t state = 12345;
    for (auto& index : frame)
        index = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    std::array<std::uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<std::uint32_t>(i * 0x010203u ^ (i << 20) ^ 0xFF000000u);

    ptc::PictureScaler scaler;
    for (const auto& [outW, outH] : {std::pair{960, 720}, {800, 600}, {1440, 1080}, {533, 400}, {1, 1}}) {
        const ptc::Scaling s = ptc::chooseScaling(outW, outH, 1 << 20);
        // Each row carries three 0xDEADBEEF sentinels, and the pitch is passed in bytes.
        const int pitchPixels = s.pictureW + 3; // three sentinels after each row
        std::vector<std::uint32_t> out(static_cast<std::size_t>(pitchPixels) * s.pictureH, 0xDEADBEEFu);
        scaler.prepare(s);
        scaler.scale(frame.data(), colours.data(), out.data(), pitchPixels * 4);

        // The nearest-neighbour stage pixel divides each coordinate by that axis's whole multiple;
        // it is clamped at the edges, as bilinear sampling clamps there.
        const auto stagePixel = [&](int x, int y) {
            x = std::clamp(x, 0, s.stageW - 1);
            y = std::clamp(y, 0, s.stageH - 1);
            return colours[frame[(y / (s.stageH / frameHeight)) * frameWidth + x / (s.stageW / frameWidth)]];
        };
        int worst = 0;
        int sentinels = 0;
        for (int y = 0; y < s.pictureH; ++y) {
            // Maps the centre of the output row into stage coordinates, minus 0.5 for texel
            // centres. For 960×720 with a stage of 960×800, row 0 gives v ≈ 0.056, so y0 is 0 and
            // fy is 0.056.
            const double v = (y + 0.5) * s.stageH / s.pictureH - 0.5;
            const int y0 = static_cast<int>(std::floor(v));
            const double fy = v - y0;
            for (int x = 0; x < s.pictureW; ++x) {
                const double u = (x + 0.5) * s.stageW / s.pictureW - 0.5;
                const int x0 = static_cast<int>(std::floor(u));
                const double fx = u - x0;
                const std::uint32_t got = out[static_cast<std::size_t>(y) * pitchPixels + x];
                // Compares all four 8-bit channels, alpha included; worst keeps the largest error,
                // rounded up.
                for (int shift = 0; shift < 32; shift += 8) {
                    const auto c = [&](int sx, int sy) { return (stagePixel(sx, sy) >> shift) & 0xFF; };
                    const double want = (c(x0, y0) * (1 - fx) + c(x0 + 1, y0) * fx) * (1 - fy) +
                                        (c(x0, y0 + 1) * (1 - fx) + c(x0 + 1, y0 + 1) * fx) * fy;
                    worst = std::max(worst, static_cast<int>(std::ceil(std::abs(((got >> shift) & 0xFF) - want))));
                }
            }
            for (int x = s.pictureW; x < pitchPixels; ++x)
                sentinels += out[static_cast<std::size_t>(y) * pitchPixels + x] == 0xDEADBEEFu ? 0 : 1;
        }
        EXPECT_LE(worst, 2) << outW << "x" << outH;
        EXPECT_EQ(sentinels, 0) << outW << "x" << outH;
    }
}

TEST(WindowSize, LargestWholeMultipleOf320x240InsideNinetyPercent)
{
    struct Case {
        int usableW, usableH, w, h;
    };
    for (const Case& c : {Case{1920, 1050, 960, 720}, Case{1920, 1080, 1280, 960}, Case{1280, 1024, 960, 720},
                          Case{800, 600, 640, 480}, Case{640, 400, 320, 240}, Case{200, 100, 320, 240},
                          Case{3840, 2160, 2560, 1920}}) {
        // 1920×1050 allows 1728×945, which fits 3× (960×720) but not 4× (960 high is over 945). A
        // screen of 200×100 still gets 320×240, the smallest size.
        const ptc::WindowSize s = ptc::initialWindowSize(c.usableW, c.usableH);
        EXPECT_EQ(std::make_pair(s.w, s.h), std::make_pair(c.w, c.h)) << c.usableW << "x" << c.usableH;
    }
}

// The show in a folder of its own, where screenshots land.
class ViewerKeys : public ShowTest {
protected:
    TempFolder folder_;
};

// Lowercase hex, two digits per byte.
std::string hex(const std::uint8_t* bytes, std::size_t size)
{
    std::string out;
    char two[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

TEST_F(ViewerKeys, AScreenshotIsTheShownFrameExactlyAndNeverOverwritesOne)
{
    // A file already taking the first name, so the save must go to zantor-0002.png.
    std::ofstream("zantor-0001.png") << "someone else's";
    std::string expected;
    control().onUpdate = [&expected](const std::uint8_t* frame, const std::uint32_t* palette) {
        // Captures the shown frame and its palette as hex, in RGB order, a line each, in the form
        // compared with pillowRead's result.
        if (control().updates == 300) { // a fire frame with text on it
            control().screenshotKeys = 1;
            expected = hex(frame, 64000) + "\n";
            for (int i = 0; i < 256; ++i) {
                const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(palette[i] >> 16),
                                             static_cast<std::uint8_t>(palette[i] >> 8),
                                             static_cast<std::uint8_t>(palette[i])};
                expected += hex(rgb, 3);
            }
            expected += "\n";
        }
        // Escape on update 310 ends the show after 311 frames.
        if (control().updates == 310)
            headless::pressKey(27);
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(frames(), 311) << "the screenshot key never reaches the show's keys";
    EXPECT_EQ(err, "zantor: saved zantor-0002.png\n") << "one line names the file saved";
    std::ifstream untouched("zantor-0001.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(untouched), {}), "someone else's");
    ASSERT_TRUE(fs::exists("zantor-0002.png"));
    EXPECT_TRUE(pillowRead("zantor-0002.png") == expected) << "the PNG is not the frame shown";
}

// A viewer's key (F12, F11) pressed at frames 5 and 9, Escape at frame 20: the
// show goes on through them, frame after frame, and each does its part.
struct ViewerKeyCase {
    const char* what;
    void (*press)();
    void (*check)(const std::string& err);
};

void PrintTo(const ViewerKeyCase& c, std::ostream* out) { *out << c.what; }

class ViewerKeyPresses : public ViewerKeys, public testing::WithParamInterface<ViewerKeyCase> {};

TEST_P(ViewerKeyPresses, DoTheirPartAndTheShowGoesOn)
{
    // Nothing can be created in a folder that no longer exists.
    fs::create_directory("gone");
    // The current folder is removed while still in use, so saving a screenshot fails.
    fs::current_path("gone");
    // Removed by absolute path, since the relative name is no longer valid from inside it.
    fs::remove(folder_.path() / "gone");
    control().onUpdate = [press = GetParam().press](const std::uint8_t*, const std::uint32_t*) {
        if (control().updates == 5 || control().updates == 9)
            press();
        if (control().updates == 20)
            headless::pressKey(27);
    };
    EXPECT_EQ(run(), 0);
    // Restores a folder that exists before checking, and before TempFolder's destructor removes
    // its folder.
    fs::current_path(folder_.path());
    // Keys at updates 5 and 9 and Escape at update 20 give 21 frames, as long as neither viewer
    // key stops or skips the show.
    EXPECT_EQ(frames(), 21) << "a viewer's key reached the show's keys";
    GetParam().check(err);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ViewerKeyPresses,
    testing::Values(
        // A screenshot that cannot be written is one line each, and nothing more.
        ViewerKeyCase{"screenshot_that_cannot_be_written", [] { control().screenshotKeys = 1; },
                      [](const std::string& err) {
                          // Two presses give two lines, each naming the file that could not be
                          // written.
                          EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
                          EXPECT_NE(err.find("cannot write zantor-0001.png"), std::string::npos) << err;
                      }},
        ViewerKeyCase{"full_screen_and_back", [] { control().fullscreenToggles = 1; },
                      [](const std::string& err) {
                          // Two toggles give two switches: into full screen and back again.
                          EXPECT_EQ(control().fullscreenSwitches, 2);
                          EXPECT_EQ(err, "");
                      }}),
    [](const testing::TestParamInfo<ViewerKeyCase>& row) { return std::string(row.param.what); });

} // namespace
