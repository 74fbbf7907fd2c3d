// demo_capture's file, read back with FFmpeg's own decoders: the frames of
// the show rules at their times, the exact pixels, the exact music, the same
// bytes every run, and nothing left behind after a failure.
#include "capture/capture_files.h"
#include "capture/show_capture.h"
#include "driver/effect_frames.h"
#include "effects/draw_random.h"
#include "effects/fire_effect.h"
#include "platform/console/clock.h"
#include "platform/console/scaling.h"
#include "platform/sound/sound_backend.h"
#include "platform/system/files.h"
#include "support/files.h"
#include "support/module_analysis.h"
#include "support/show_state.h"
#include "support/sine_sample.h"
#include "support/temp_folder.h"
#include "tools/xm_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path committedModule = fs::path(ZANTOR_SOURCE_DIR) / "assets" / "zantor.xm";

struct Decoded {
    std::vector<std::int64_t> videoMs;             // presentation times
    std::vector<std::vector<std::uint8_t>> pictures; // RGB24 of the frames asked for
    std::vector<std::int16_t> audio;                // interleaved stereo
    int width = 0, height = 0;
};

// Decodes the whole file, keeping the pictures of `keep` (frame numbers in display order).
Decoded decode(const std::string& path, const std::vector<std::size_t>& keep)
{
    Decoded out;
    AVFormatContext* format = nullptr;
    EXPECT_EQ(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
    if (format == nullptr)
        return out;
    avformat_find_stream_info(format, nullptr);
    AVCodecContext* codecs[2] = {nullptr, nullptr};
    int video = -1;
    for (unsigned i = 0; i < format->nb_streams && i < 2; ++i) {
        const AVCodec* codec = avcodec_find_decoder(format->streams[i]->codecpar->codec_id);
        codecs[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(codecs[i], format->streams[i]->codecpar);
        avcodec_open2(codecs[i], codec, nullptr);
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            video = static_cast<int>(i);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* toRgb = nullptr;
    auto take = [&](int stream) {
        while (avcodec_receive_frame(codecs[stream], frame) == 0) {
            if (stream == video) {
                const AVRational base = format->streams[stream]->time_base;
                out.videoMs.push_back(av_rescale_q(frame->best_effort_timestamp, base, AVRational{1, 1000}));
                out.width = frame->width;
                out.height = frame->height;
                if (std::find(keep.begin(), keep.end(), out.videoMs.size() - 1) != keep.end()) {
                    toRgb = sws_getCachedContext(toRgb, frame->width, frame->height,
                                                 static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                                 AV_PIX_FMT_RGB24, SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr,
                                                 nullptr, nullptr);
                    // As a player reads it: the matrix and range the stream is tagged with.
                    if (frame->colorspace == AVCOL_SPC_BT709) {
                        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
                        sws_setColorspaceDetails(toRgb, bt709, frame->color_range == AVCOL_RANGE_JPEG, bt709, 1, 0,
                                                 1 << 16, 1 << 16);
                    }
                    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame->width * frame->height * 3));
                    std::uint8_t* dest[1] = {rgb.data()};
                    const int stride[1] = {frame->width * 3};
                    sws_scale(toRgb, frame->data, frame->linesize, 0, frame->height, dest, stride);
                    out.pictures.push_back(std::move(rgb));
                }
            } else {
                const auto* samples = reinterpret_cast<const std::int16_t*>(frame->data[0]);
                out.audio.insert(out.audio.end(), samples, samples + 2 * frame->nb_samples);
            }
        }
    };
    while (av_read_frame(format, packet) == 0) {
        const int stream = packet->stream_index;
        if (stream < 2 && avcodec_send_packet(codecs[stream], packet) == 0)
            take(stream);
        av_packet_unref(packet);
    }
    for (int stream = 0; stream < 2; ++stream) {
        avcodec_send_packet(codecs[stream], nullptr);
        take(stream);
        avcodec_free_context(&codecs[stream]);
    }
    sws_freeContext(toRgb);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return out;
}

// A short show: the fire (a frame every 25 ms) until the song passes order 0,
// the cube (every 37 ms) until it passes order 1.
std::vector<Stage> shortShow()
{
    std::vector<Stage> stages{showTable[0], showTable[2]};
    stages[0].threshold = 0;
    stages[1].threshold = 1;
    return stages;
}

class Capture : public testing::Test {
protected:
    void SetUp() override { fs::copy_file(committedModule, "zantor.xm"); }

    int capture(CaptureOptions options, std::span<const Stage> stages)
    {
        options.quiet = true;
        resetShowState();
        testing::internal::CaptureStdout();
        const int code = captureShow(options, stages);
        out = testing::internal::GetCapturedStdout();
        return code;
    }

    TempFolder folder_;
    std::string out;
};

TEST_F(Capture, FramesTimesPixelsAndMusicAreTheShowsExactly)
{
    const std::vector<Stage> stages = shortShow();
    CaptureOptions options;
    options.out = "short.mkv";
    ASSERT_EQ(capture(options, stages), 0) << out;
    ASSERT_TRUE(fs::exists("short.mkv"));
    EXPECT_FALSE(fs::exists("short.mkv.part"));

    midas::ModuleTiming timing;
    std::string error;
    ASSERT_TRUE(midas::analyseModule(committedModule.string(), timing, error)) << error;
    // The show rules on an ideal machine: each stage's frames one period apart;
    // the frame that reads a position past the threshold ends its stage at
    // once, and the next stage's first frame takes its place at that moment.
    const double order1 = timing.orderStart[1], order2 = timing.orderStart[2];
    const Decoded video = decode("short.mkv", {0, 1, 57, 120, 200});
    ASSERT_GT(video.videoMs.size(), 200u);
    ASSERT_EQ(video.width, 1600);
    ASSERT_EQ(video.height, 1200);
    // The cube's first frame is the first followed by a 37 ms step.
    std::size_t fireFrames = 0;
    while (fireFrames + 1 < video.videoMs.size() && video.videoMs[fireFrames + 1] - video.videoMs[fireFrames] == 25) {
        EXPECT_EQ(video.videoMs[fireFrames], static_cast<std::int64_t>(25 * fireFrames));
        ++fireFrames;
    }
    ASSERT_GT(fireFrames, 100u);
    ASSERT_LT(fireFrames, video.videoMs.size());
    const std::int64_t change = video.videoMs[fireFrames];
    EXPECT_EQ(change, static_cast<std::int64_t>(25 * fireFrames))
        << "the cube starts where the fire's next frame would";
    EXPECT_NEAR(static_cast<double>(change) / 1000.0, order1, 0.025 + 1e-9)
        << "the stage changes with the song position";
    for (std::size_t k = fireFrames; k < video.videoMs.size(); ++k)
        ASSERT_EQ(video.videoMs[k], change + static_cast<std::int64_t>(37 * (k - fireFrames))) << "frame " << k;
    EXPECT_NEAR(static_cast<double>(video.videoMs.back()) / 1000.0, order2, 0.037 + 1e-9)
        << "the show ends with the song position";

    // Frames scaled back down (the middle of each 5x6 block) are the effects' own.
    ASSERT_EQ(video.pictures.size(), 5u);
    const std::size_t kept[] = {0, 1, 57, 120, 200};
    for (std::size_t i = 0; i < 5; ++i) {
        const bool fire = kept[i] < fireFrames;
        resetShowState();
        EffectFrames effect((fire ? stages[0] : stages[1]).make());
        const std::size_t number = fire ? kept[i] : kept[i] - fireFrames;
        const std::uint8_t* frame = nullptr;
        for (std::size_t n = 0; n <= number; ++n)
            frame = effect.next();
        int wrong = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const std::uint32_t c = effect.palette()[frame[y * 320 + x]];
                const std::uint8_t* p = video.pictures[i].data() + ((6 * y + 3) * 1600 + 5 * x + 2) * 3;
                wrong += p[0] != (c >> 16 & 0xFF) || p[1] != (c >> 8 & 0xFF) || p[2] != (c & 0xFF);
            }
        EXPECT_EQ(wrong, 0) << "video frame " << kept[i];
    }

    // The music: libopenmpt's own render, sample for sample, to where the show
    // ended, then the 30 ms fade that stopping the module makes.
    const std::size_t fade = 30 * 48;
    const std::size_t frames = static_cast<std::size_t>(video.videoMs.back()) * 48;
    ASSERT_EQ(video.audio.size() / 2, frames + fade) << "the music ends where the show does";
    std::vector<std::int16_t> expected;
    ASSERT_TRUE(midas::renderModuleStart(committedModule.string(), 48000, frames + fade, 1024, expected, error))
        << error;
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(2 * frames),
                           video.audio.begin()))
        << "the sound track is not the module's render";
    for (std::size_t i = 0; i < fade; ++i)
        for (std::size_t c = 0; c < 2; ++c) {
            const double gain = 1.0 - static_cast<double>(i + 1) / static_cast<double>(fade);
            ASSERT_EQ(video.audio[2 * (frames + i) + c], std::lround(expected[2 * (frames + i) + c] * gain))
                << "fade frame " << i;
        }
}

// Two captures of the same show are the same bytes, in each codec.
struct RepeatCase {
    const char* what;
    std::size_t stage;
    std::uint32_t threshold;
    VideoWriter::Picture picture;
    int fps;
    const char* out;
    int width, height;
    std::uintmax_t atLeast; // bytes, so that a capture of nothing cannot pass
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.what; }

class CaptureRepeat : public Capture, public testing::WithParamInterface<RepeatCase> {};

TEST_P(CaptureRepeat, TwoCapturesAreTheSameBytes)
{
    const RepeatCase& c = GetParam();
    std::vector<Stage> stages{showTable[c.stage]};
    stages[0].threshold = c.threshold;
    CaptureOptions options;
    options.picture = c.picture;
    options.fps = c.fps;
    options.width = c.width;
    options.height = c.height;
    const std::string a = std::string("a") + c.out, b = std::string("b") + c.out;
    options.out = a;
    ASSERT_EQ(capture(options, stages), 0);
    options.out = b;
    ASSERT_EQ(capture(options, stages), 0);
    EXPECT_GT(fs::file_size(a), c.atLeast);
    EXPECT_TRUE(bytesOf(a) == bytesOf(b));
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, CaptureRepeat,
    testing::Values(RepeatCase{"lossless", 3, 0, VideoWriter::Picture::lossless, 0, ".mkv", 640, 480, 100000},
                    // The rate-controlled codec is where encoder threads once made
                    // each run's bytes differ: the textured cube at full size for
                    // about 19 s (until the song passes order 4) showed it on every try.
                    RepeatCase{"h264", 2, 4, VideoWriter::Picture::h264, 0, ".mkv", 1600, 1200, 10000000},
                    RepeatCase{"upload", 2, 4, VideoWriter::Picture::upload, 60, ".mp4", 1920, 1080, 10000000}),
    [](const testing::TestParamInfo<RepeatCase>& row) { return std::string(row.param.what); });

TEST_F(Capture, ABadModuleOrAnUnwritableOutputLeavesNothing)
{
    std::vector<Stage> stages{showTable[0]};
    stages[0].threshold = 0;
    { std::ofstream("zantor.xm", std::ios::trunc) << std::string(5000, 'x'); }
    CaptureOptions options;
    options.out = "bad.mkv";
    testing::internal::CaptureStderr();
    EXPECT_EQ(capture(options, stages), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "demo_capture: zantor.xm: not a module that can be played\n");
    EXPECT_EQ(out, "") << "a capture's failures go to standard error only";
    EXPECT_FALSE(fs::exists("bad.mkv"));
    EXPECT_FALSE(fs::exists("bad.mkv.part"));

    fs::copy_file(committedModule, "zantor.xm", fs::copy_options::overwrite_existing);
    options.out = "no/such/folder/out.mkv";
    testing::internal::CaptureStderr();
    EXPECT_EQ(capture(options, stages), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "demo_capture: cannot write no/such/folder/out.mkv: No such file or directory\n");
    EXPECT_FALSE(fs::exists("no"));
}

// One stage of the fire until the song passes order 0 (3.84 s), small and fast.
std::vector<Stage> tinyShow()
{
    std::vector<Stage> stages{showTable[0]};
    stages[0].threshold = 0;
    return stages;
}

std::string textOf(const fs::path& path)
{
    const std::vector<char> bytes = bytesOf(path);
    return {bytes.begin(), bytes.end()};
}

struct OutputCase {
    const char* what;
    void (*prepare)();
    const char* out;
    bool force;
    int code;
    const char* error; // the one line on standard error, or "" after success
    void (*check)();
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.what; }

class CaptureOutput : public Capture, public testing::WithParamInterface<OutputCase> {};

// The video's name is the user's: nothing there is replaced without --force,
// never a folder, a device or the module, and never through FFmpeg's URLs.
TEST_P(CaptureOutput, TakesOnlyWhatItMayAndSaysWhyNot)
{
    const OutputCase& c = GetParam();
    c.prepare();
    CaptureOptions options;
    options.width = 64;
    options.height = 48;
    options.out = c.out;
    options.force = c.force;
    testing::internal::CaptureStderr();
    EXPECT_EQ(capture(options, tinyShow()), c.code);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.error[0] == '\0' ? "" : std::string("demo_capture: ") + c.error + "\n");
    EXPECT_EQ(out, "");
    c.check();
    for (const fs::directory_entry& entry : fs::directory_iterator("."))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path() << " left behind";
}

void nothing() {}
void someonesVideo() { std::ofstream("x.mkv") << "someone's video"; }
bool isVideo(const char* name) { return fs::file_size(name) > 1000 && textOf(name).substr(0, 4) == "\x1a\x45\xdf\xa3"; }

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureOutput,
    testing::Values(
        OutputCase{"existing", someonesVideo, "x.mkv", false, 1, "x.mkv: exists (--force replaces it)",
                   [] { EXPECT_EQ(textOf("x.mkv"), "someone's video"); }},
        OutputCase{"existing_forced", someonesVideo, "x.mkv", true, 0, "", [] { EXPECT_TRUE(isVideo("x.mkv")); }},
        OutputCase{"the_module", nothing, "zantor.xm", true, 1,
                   "zantor.xm: the module being played, not a file a video may replace",
                   [] { EXPECT_TRUE(bytesOf("zantor.xm") == bytesOf(committedModule)); }},
        OutputCase{"a_link_to_the_module", [] { fs::create_symlink("zantor.xm", "x.mkv"); }, "x.mkv", true, 1,
                   "x.mkv: the module being played, not a file a video may replace",
                   [] { EXPECT_TRUE(bytesOf("zantor.xm") == bytesOf(committedModule)); }},
        OutputCase{"a_folder", [] { fs::create_directory("x.mkv"); }, "x.mkv", true, 1,
                   "x.mkv: a folder, not a file a video may replace", [] { EXPECT_TRUE(fs::is_directory("x.mkv")); }},
        OutputCase{"a_named_pipe", [] { ASSERT_EQ(mkfifo("x.mkv", 0600), 0); }, "x.mkv", true, 1,
                   "x.mkv: a named pipe, not a file a video may replace",
                   [] { EXPECT_TRUE(fs::is_fifo("x.mkv")); }},
        OutputCase{"no_folder", nothing, "no/such/x.mkv", false, 1,
                   "cannot write no/such/x.mkv: No such file or directory", [] { EXPECT_FALSE(fs::exists("no")); }},
        // Another capture's temporary file is that capture's: not shared, not removed.
        OutputCase{"a_crashed_captures_file", [] { std::ofstream("x.mkv.part") << "another capture"; }, "x.mkv", false,
                   0, "",
                   [] {
                       EXPECT_TRUE(isVideo("x.mkv"));
                       EXPECT_EQ(textOf("x.mkv.part"), "another capture");
                       fs::remove("x.mkv.part");
                   }},
        OutputCase{"another_capture_fails_here", [] { std::ofstream("x.mkv.part") << "another capture"; },
                   "x.mkv/sub.mkv", false, 1, "cannot write x.mkv/sub.mkv: No such file or directory",
                   [] {
                       EXPECT_EQ(textOf("x.mkv.part"), "another capture");
                       fs::remove("x.mkv.part");
                   }},
        // A name is a file name, whatever FFmpeg would read in it.
        OutputCase{"file_url", nothing, "file:x.mkv", false, 0, "", [] { EXPECT_TRUE(isVideo("file:x.mkv")); }},
        OutputCase{"pipe_url", nothing, "pipe:1", false, 0, "", [] { EXPECT_TRUE(isVideo("pipe:1")); }}),
    [](const testing::TestParamInfo<OutputCase>& row) { return std::string(row.param.what); });

// A stage that asks the program to quit on its 40th frame, as Ctrl+C would.
std::unique_ptr<Effect> interruptedFire()
{
    class Interrupted final : public FireEffect {
    public:
        void renderFrame() override
        {
            FireEffect::renderFrame();
            if (++frames_ == 40)
                std::raise(SIGINT);
        }

    private:
        int frames_ = 0;
    };
    return std::make_unique<Interrupted>();
}

TEST_F(Capture, AnInterruptedCaptureLeavesNothingAndTouchesNothing)
{
    std::vector<Stage> stages = tinyShow();
    stages[0].make = interruptedFire;
    someonesVideo();
    CaptureOptions options;
    options.width = 64;
    options.height = 48;
    options.out = "x.mkv";
    options.force = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(capture(options, stages), interruptedStatus);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "demo_capture: interrupted after 1.03 s of show; x.mkv not written\n");
    EXPECT_EQ(textOf("x.mkv"), "someone's video");
    EXPECT_FALSE(fs::exists("x.mkv.part"));

    options.framesDir = "frames";
    testing::internal::CaptureStderr();
    EXPECT_EQ(capture(options, stages), interruptedStatus);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "demo_capture: interrupted after 1.03 s of show; frames not written\n");
    EXPECT_FALSE(fs::exists("frames")) << "the folder it made, and all in it, is gone";

    EXPECT_EQ(capture(options, tinyShow()), 0) << "the next capture is not interrupted";
}

// Past this many bytes a file cannot grow: the disk is full, as far as the
// capture can tell. SIGXFSZ is ignored meanwhile so that the write fails.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) : previous_(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &limit_);
        rlimit small = limit_;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &limit_);
        std::signal(SIGXFSZ, previous_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit limit_{};
    void (*previous_)(int);
};

TEST_F(Capture, AFullDiskLeavesNothingAndSaysWhyOnce)
{
    CaptureOptions options;
    options.width = 320;
    options.height = 240;
    options.out = "x.mkv";
    std::string err;
    {
        const FullDisk full(40000); // less than the first cluster of 5 s
        testing::internal::CaptureStderr();
        EXPECT_EQ(capture(options, shortShow()), 1);
        err = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(err, "demo_capture: x.mkv: cannot write: File too large\n");
    EXPECT_FALSE(fs::exists("x.mkv"));

    options.framesDir = "frames";
    {
        const FullDisk full(150000); // the sound file outgrows it after about 0.8 s
        testing::internal::CaptureStderr();
        EXPECT_EQ(capture(options, tinyShow()), 1);
        err = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(err, "demo_capture: cannot write frames/zantor.wav: File too large\n");
    EXPECT_FALSE(fs::exists("frames"));
    {
        const FullDisk full(1000); // not even one picture
        testing::internal::CaptureStderr();
        EXPECT_EQ(capture(options, tinyShow()), 1);
        err = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(err, "demo_capture: cannot write frames/frame-00000.png: File too large\n") << "and nothing of libpng's";
    EXPECT_FALSE(fs::exists("frames"));
    for (const fs::directory_entry& entry : fs::directory_iterator("."))
        EXPECT_EQ(entry.path().filename(), "zantor.xm") << "left behind";
}

// A frames folder holds this capture's frames only: one with other files is
// refused, --force clears an earlier capture's, and no link is written through.
TEST_F(Capture, FramesGoOnlyIntoAFolderOfTheirOwn)
{
    CaptureOptions options;
    options.framesDir = "frames";
    fs::create_directory("frames");
    std::ofstream("frames/notes.txt") << "mine";
    testing::internal::CaptureStderr();
    EXPECT_EQ(capture(options, tinyShow()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "demo_capture: frames: not empty (--force replaces the frames there)\n");
    options.force = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(capture(options, tinyShow()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "demo_capture: frames: holds notes.txt, which no capture wrote\n");
    EXPECT_EQ(textOf("frames/notes.txt"), "mine");

    fs::remove("frames/notes.txt");
    std::ofstream("outside.png") << "not a frame";
    fs::create_symlink("../outside.png", "frames/frame-00000.png");
    std::ofstream("frames/frame-99999.png") << "an earlier capture's";
    EXPECT_EQ(capture(options, tinyShow()), 0);
    EXPECT_EQ(textOf("outside.png"), "not a frame") << "written through a link";
    EXPECT_FALSE(fs::is_symlink("frames/frame-00000.png"));
    EXPECT_FALSE(fs::exists("frames/frame-99999.png")) << "an earlier capture's frame outlives --force";
    EXPECT_TRUE(fs::exists("frames/frame-00100.png"));
}

// Two captures on one output: the second is refused while the first holds it
// (a lock of the first's, here the test's), and leaves its files alone.
TEST_F(Capture, AnOutputInUseByAnotherCaptureIsRefused)
{
    CaptureOptions options;
    options.width = 64;
    options.height = 48;
    options.force = true;
    fs::create_directory("frames");
    std::ofstream("frames/frame-00000.png") << "the first capture's";
    {
        os::PathLock first;
        ASSERT_TRUE(first.tryLock("frames"));
        options.framesDir = "frames";
        testing::internal::CaptureStderr();
        EXPECT_EQ(capture(options, tinyShow()), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "demo_capture: frames: in use by another capture\n");
        EXPECT_EQ(textOf("frames/frame-00000.png"), "the first capture's");
    }
    options.framesDir.clear();
    options.out = "x.mkv";
    std::ofstream("x.mkv.part") << "the first capture's";
    os::PathLock first;
    ASSERT_TRUE(first.tryLock("x.mkv.part"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(capture(options, tinyShow()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "demo_capture: x.mkv: being written by another capture (x.mkv.part)\n");
    EXPECT_EQ(textOf("x.mkv.part"), "the first capture's");
    EXPECT_FALSE(fs::exists("x.mkv"));
}

// What a capture wrote is all there before it says so, and a file that
// appeared at its output meanwhile is someone's, replaced only with --force.
TEST_F(Capture, WhatAppearedOrWentMeanwhileIsNotPassedOver)
{
    std::string error;
    {
        CaptureFiles files;
        ASSERT_TRUE(files.prepareFolder("frames", false, error)) << error;
        for (const char* name : {"frame-00000.png", "frame-00001.png"}) {
            std::FILE* file = files.create(name, error);
            ASSERT_NE(file, nullptr) << error;
            std::fputs("frame", file);
            ASSERT_TRUE(files.close(file, name, error)) << error;
        }
        fs::remove("frames/frame-00001.png");
        EXPECT_FALSE(files.keepFolder(error));
        EXPECT_EQ(error, "frames/frame-00001.png: removed or changed by someone else while the capture ran");
    }
    for (const bool force : {false, true}) {
        fs::remove("x.mkv");
        CaptureFiles files;
        ASSERT_TRUE(files.prepareVideo("x.mkv", force, "zantor.xm", error)) << error;
        std::fputs("the video", files.video());
        std::ofstream("x.mkv") << "someone's";
        error.clear();
        EXPECT_EQ(files.keepVideo(error), force);
        EXPECT_EQ(textOf("x.mkv"), force ? "the video" : "someone's");
        if (!force) {
            EXPECT_EQ(error, "x.mkv: appeared while the capture ran and is left as it is (--force replaces it); the "
                             "video is x.mkv.part");
            files.discard();
            EXPECT_EQ(textOf("x.mkv.part"), "the video") << "kept, as said";
            fs::remove("x.mkv.part");
        }
    }
}

void writeSong(const xm::Song& song)
{
    const std::vector<std::uint8_t> bytes = xm::write(song);
    std::ofstream("zantor.xm", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// `orders` orders of a 16-row pattern each (1.92 s), the last row of order
// `jumpFrom` jumping to order `jumpTo` (no jump when negative).
xm::Song songOf(int orders, int jumpFrom = -1, int jumpTo = 0)
{
    xm::Song song;
    song.channels = 2;
    for (int order = 0; order < orders; ++order) {
        song.orders.push_back(static_cast<std::uint8_t>(order));
        xm::Pattern pattern(16, song.channels);
        pattern.at(0, 0, song.channels) = xm::Cell{49, 1, 0, 0, 0};
        if (order == jumpFrom)
            pattern.at(15, 1, song.channels) = xm::Cell{0, 0, 0, 0x0B, static_cast<std::uint8_t>(jumpTo)};
        song.patterns.push_back(pattern);
    }
    song.instruments.emplace_back().samples.push_back(sineLoop(8000));
    return song;
}

struct EndlessCase {
    const char* what;
    xm::Song song;
    bool null;
    const char* error;
};

void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.what; }

class EndlessSong : public Capture, public testing::WithParamInterface<EndlessCase> {};

// A song that never gets past a stage's threshold would hold the capture in
// that stage until the disk is full: refused before the first frame.
TEST_P(EndlessSong, IsRefusedBeforeTheFirstFrame)
{
    writeSong(GetParam().song);
    CaptureOptions options;
    options.width = 64;
    options.height = 48;
    options.out = "x.mkv";
    options.nullSink = GetParam().null;
    std::vector<Stage> stages = shortShow(); // fire to order 0, the cube to order 1
    stages[1].threshold = 3;
    testing::internal::CaptureStderr();
    EXPECT_EQ(capture(options, stages), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("demo_capture: zantor.xm: ") + GetParam().error + "\n");
    EXPECT_EQ(out, "");
    EXPECT_FALSE(fs::exists("x.mkv"));
    EXPECT_FALSE(fs::exists("x.mkv.part"));
}

INSTANTIATE_TEST_SUITE_P(
    Songs, EndlessSong,
    testing::Values(
        EndlessCase{"one_order", songOf(1), false,
                    "the song never plays past order 0, so stage fire would never end (it ends after order 0): a show "
                    "of unknown length, not captured"},
        EndlessCase{"one_order_null", songOf(1), true,
                    "the song never plays past order 0, so stage fire would never end (it ends after order 0): a show "
                    "of unknown length, not captured"},
        // More orders after the jump than before it: the player times those
        // past the end of the song's first pass.
        EndlessCase{"jumps_back", songOf(12, 2, 0), false,
                    "the song never plays past order 2, so stage 3D2 would never end (it ends after order 3): a show "
                    "of unknown length, not captured"}),
    [](const testing::TestParamInfo<EndlessCase>& row) { return std::string(row.param.what); });

// A song that jumps ahead past a threshold ends that stage when it gets there.
TEST_F(Capture, ASongThatJumpsAheadIsCapturedToItsEnd)
{
    writeSong(songOf(6, 0, 4)); // order 0, then 4 and 5
    CaptureOptions options;
    options.framesDir = "frames";
    std::vector<Stage> stages = shortShow();
    stages[1].threshold = 3;
    ASSERT_EQ(capture(options, stages), 0);
    std::ifstream list("frames/frames.txt");
    std::string line, last;
    while (std::getline(list, line))
        last = line;
    EXPECT_NE(last.find(" 3D2 "), std::string::npos) << last;
    EXPECT_EQ(last.substr(last.rfind(' ') + 1), "4") << last;
}

// The song standing still (one row, over and over) is the player's to notice.
TEST_F(Capture, ASongThatStandsStillIsNoticedByThePlayer)
{
    xm::Song song = songOf(1);
    song.patterns[0] = xm::Pattern(1, song.channels);
    song.patterns[0].at(0, 0, song.channels) = xm::Cell{49, 1, 0, 0, 0};
    writeSong(song);
    ptc::IdealClock clock;
    auto sound = midas::makeClockedSound(clock, 48000, nullptr);
    std::string error;
    ASSERT_TRUE(sound->open(error) && sound->load("zantor.xm", error) && sound->play(error)) << error;
    std::uint32_t order = 0;
    while (clock.seconds() < 9.5) {
        ASSERT_TRUE(sound->position(order, error)) << clock.seconds();
        clock.sleepUntil(clock.seconds() + 0.5);
    }
    clock.sleepUntil(10.5);
    EXPECT_FALSE(sound->position(order, error));
    EXPECT_EQ(error, "zantor.xm: the song has not moved on for 10 s, not a module that can be played");
}

TEST_F(Capture, FramesOnlyListsEveryFrameWithItsStageTimeAndPosition)
{
    const std::vector<Stage> stages = shortShow();
    CaptureOptions options;
    options.framesDir = "frames";
    ASSERT_EQ(capture(options, stages), 0);
    std::ifstream list("frames/frames.txt");
    std::string line;
    std::getline(list, line);
    EXPECT_EQ(line, "# frame stage effect_frame time_ms song_position");
    long frames = 0, lastTime = -1;
    std::string lastStage;
    while (std::getline(list, line)) {
        std::istringstream in(line);
        long number = 0, effectFrame = 0, ms = 0, position = 0;
        std::string stage;
        in >> number >> stage >> effectFrame >> ms >> position;
        EXPECT_EQ(number, frames);
        EXPECT_GE(ms, lastTime);
        if (stage != lastStage) {
            EXPECT_EQ(effectFrame, 0);
            lastStage = stage;
        }
        lastTime = ms;
        ++frames;
    }
    EXPECT_EQ(lastStage, "3D2");
    EXPECT_TRUE(fs::exists("frames/frame-00000.png"));
    EXPECT_TRUE(fs::exists("frames/frame-" + std::string(5 - std::to_string(frames - 1).size(), '0') +
                           std::to_string(frames - 1) + ".png"));
    EXPECT_FALSE(fs::exists("frames/frame-" + std::to_string(frames + 10000) + ".png"));
    // 44-byte header, then 4 bytes a stereo frame up to the show's end.
    EXPECT_EQ((fs::file_size("frames/zantor.wav") - 44) % 4, 0u);
    EXPECT_EQ((fs::file_size("frames/zantor.wav") - 44) / 4, static_cast<std::uintmax_t>(lastTime) * 48 + 30 * 48)
        << "to the show's end and the 30 ms fade";
}

// The frame list of a frames-only capture: each frame's stage, its number in
// its stage and its time. What the show draws, for checking a video's frames.
struct Listed {
    std::string stage;
    long effectFrame = 0;
    long ms = 0;
};

std::vector<Listed> frameList(const std::string& folder)
{
    std::ifstream list(folder + "/frames.txt");
    std::string line;
    std::getline(list, line);
    std::vector<Listed> frames;
    while (std::getline(list, line)) {
        std::istringstream in(line);
        Listed f;
        long number = 0;
        in >> number >> f.stage >> f.effectFrame >> f.ms;
        frames.push_back(f);
    }
    return frames;
}

// The show's frame at `seconds` (the last one whose time is not after it; the
// frame that gave way at once is never shown), as indices and a palette.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint32_t>> shownAt(const std::vector<Listed>& list,
                                                                        std::span<const Stage> stages, double seconds)
{
    std::size_t k = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].ms <= std::llround(seconds * 1000))
            k = i;
    resetShowState();
    const Stage* stage = nullptr;
    for (const Stage& s : stages)
        if (list[k].stage == s.name)
            stage = &s;
    EffectFrames effect(stage->make());
    const std::uint8_t* frame = nullptr;
    for (long n = 0; n <= list[k].effectFrame; ++n)
        frame = effect.next();
    return {std::vector<std::uint8_t>(frame, frame + 64000),
            std::vector<std::uint32_t>(effect.palette(), effect.palette() + 256)};
}

struct Probe {
    AVRational rate{0, 1}, averageRate{0, 1};
    double videoStart = -1, audioStart = -1;
    std::string profile, codec, audioCodec;
    AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    int sampleRate = 0;
};

Probe probe(const std::string& path)
{
    Probe p;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0)
        return p;
    avformat_find_stream_info(format, nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* st = format->streams[i];
        const double start =
            st->start_time == AV_NOPTS_VALUE ? -1 : static_cast<double>(st->start_time) * av_q2d(st->time_base);
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            p.rate = st->r_frame_rate;
            p.averageRate = st->avg_frame_rate;
            p.videoStart = start;
            p.codec = avcodec_get_name(st->codecpar->codec_id);
            const char* profile = avcodec_profile_name(st->codecpar->codec_id, st->codecpar->profile);
            p.profile = profile == nullptr ? "" : profile;
            p.colorspace = st->codecpar->color_space;
            p.range = st->codecpar->color_range;
        } else {
            p.audioStart = start;
            p.audioCodec = avcodec_get_name(st->codecpar->codec_id);
            p.sampleRate = st->codecpar->sample_rate;
        }
    }
    avformat_close_input(&format);
    return p;
}

// For a video site: a constant 60 frames a second, 16:9 with the 4:3 picture
// pillarboxed, H.264 High tagged BT.709, AAC, MP4 — and each output frame the
// show's frame of that moment, its colours within a step or three.
TEST_F(Capture, TheUploadPresetIsWhatAViewersPlayerExpects)
{
    const std::vector<Stage> stages = shortShow(); // the fire gives way to the cube at about 3.84 s
    CaptureOptions reference;
    reference.framesDir = "list";
    ASSERT_EQ(capture(reference, stages), 0);
    const std::vector<Listed> list = frameList("list");

    CaptureOptions options;
    options.picture = VideoWriter::Picture::upload;
    options.width = 1920;
    options.height = 1080;
    options.fps = 60;
    options.from = 2.5;
    options.to = 5.0;
    options.out = "upload.mp4";
    ASSERT_EQ(capture(options, stages), 0);

    const Probe p = probe("upload.mp4");
    EXPECT_EQ(p.codec, "h264");
    EXPECT_EQ(p.profile, "High");
    EXPECT_EQ(p.colorspace, AVCOL_SPC_BT709);
    EXPECT_EQ(p.range, AVCOL_RANGE_MPEG);
    EXPECT_EQ(av_cmp_q(p.rate, AVRational{60, 1}), 0) << p.rate.num << "/" << p.rate.den;
    EXPECT_EQ(av_cmp_q(p.averageRate, AVRational{60, 1}), 0) << p.averageRate.num << "/" << p.averageRate.den;
    EXPECT_EQ(p.videoStart, 0.0);
    EXPECT_EQ(p.audioStart, 0.0);
    EXPECT_EQ(p.audioCodec, "aac");
    EXPECT_EQ(p.sampleRate, 48000);
    // The index first: a player can start before the whole file is there.
    const std::string head = textOf("upload.mp4").substr(0, 64);
    EXPECT_NE(head.find("moov"), std::string::npos) << "the index is not at the front";

    // Output frames across the stage change: 2.5 s to 5 s at 60 a second.
    const std::vector<std::size_t> kept{0, 80, 81, 82, 149};
    const Decoded video = decode("upload.mp4", kept);
    EXPECT_EQ(video.videoMs.size(), 150u);
    ASSERT_EQ(video.pictures.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto [indices, palette] = shownAt(list, stages, 2.5 + static_cast<double>(kept[i]) / 60.0);
        const std::uint8_t* rgb = video.pictures[i].data();
        // Against the picture as the window scales it: the pixels of the 4:3
        // picture away from edges (where 4:2:0 shares colour between pixels),
        // 95% and more within 3 steps a channel (the rest is the encoder's
        // noise in the fire's ever-changing bottom rows and moving blobs), and
        // no channel shifted on average as a wrong matrix or range shifts it.
        ptc::PictureScaler scaler;
        const ptc::Scaling scaling = ptc::chooseScaling(1920, 1080, 16384);
        scaler.prepare(scaling);
        std::vector<std::uint32_t> expected(1440 * 1080);
        scaler.scale(indices.data(), palette.data(), expected.data(), 1440 * 4);
        std::array<double, 3> bias{};
        long within = 0, total = 0;
        int worst = 0;
        const auto at = [&expected](int x, int y) { return expected[static_cast<std::size_t>(y * 1440 + x)]; };
        for (int y = 2; y < 1078; ++y)
            for (int x = 2; x < 1438; ++x) {
                const std::uint32_t want = at(x, y);
                // Away from edges: the pixel's 2x2 colour sample and those around it all of one colour.
                bool flat = true;
                for (int dy = -1; dy <= 2 && flat; ++dy)
                    for (int dx = -1; dx <= 2 && flat; ++dx)
                        flat = at((x & ~1) + dx, (y & ~1) + dy) == want;
                if (!flat)
                    continue;
                const std::uint8_t* px =
                    rgb + (static_cast<std::size_t>(y) * 1920 + 240 + static_cast<std::size_t>(x)) * 3;
                int largest = 0;
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    const int e = px[ch] - static_cast<int>(want >> (16 - 8 * ch) & 0xFF);
                    bias[ch] += e;
                    largest = std::max(largest, std::abs(e));
                }
                worst = std::max(worst, largest);
                within += largest <= 3;
                ++total;
            }
        const double share = static_cast<double>(within) / static_cast<double>(total);
        for (double& b : bias)
            b /= static_cast<double>(total);
        std::printf("output frame %zu: %.3f%% of pixels within 3, bias %.2f %.2f %.2f, largest error %d\n", kept[i],
                    100 * share, bias[0], bias[1], bias[2], worst);
        EXPECT_GT(total, 100000) << "output frame " << kept[i];
        EXPECT_GE(share, 0.95) << "output frame " << kept[i];
        for (const double b : bias)
            EXPECT_LE(std::abs(b), 0.5) << "output frame " << kept[i];
        // The bars are black.
        for (const int ox : {0, 239, 1680, 1919})
            for (const int oy : {0, 540, 1079})
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_LE(rgb[(static_cast<std::size_t>(oy) * 1920 + static_cast<std::size_t>(ox)) * 3 +
                                  static_cast<std::size_t>(ch)],
                              3)
                        << "bar at " << ox << "," << oy;
    }
}

// A part of the show is that part of a whole capture: the same frames at the
// same times (decoded losslessly, byte for byte) and the same sound, sample
// for sample — at the show's own times and at a constant rate.
TEST_F(Capture, APartIsThatPartOfTheWholeCapture)
{
    const std::vector<Stage> stages = shortShow();
    for (const int fps : {0, 60}) {
        CaptureOptions options;
        options.width = 320;
        options.height = 240;
        options.fps = fps;
        options.out = "whole.mkv";
        ASSERT_EQ(capture(options, stages), 0);
        options.from = 2.5;
        options.to = 5.0;
        options.out = "part.mkv";
        ASSERT_EQ(capture(options, stages), 0);
        std::vector<std::size_t> all(400);
        std::iota(all.begin(), all.end(), 0);
        const Decoded whole = decode("whole.mkv", all), part = decode("part.mkv", all);
        // Where the part begins in the whole: its first frame is the one shown at 2.5 s.
        std::size_t first = 0;
        while (first + 1 < whole.videoMs.size() && whole.videoMs[first + 1] <= 2500)
            ++first;
        ASSERT_FALSE(part.videoMs.empty());
        EXPECT_EQ(part.videoMs.front(), 0);
        std::size_t n = 0;
        for (; n < part.videoMs.size(); ++n) {
            ASSERT_LT(first + n, whole.videoMs.size());
            if (n > 0) {
                EXPECT_EQ(part.videoMs[n] + 2500, whole.videoMs[first + n]) << fps << " fps, frame " << n;
            }
            ASSERT_TRUE(part.pictures[n] == whole.pictures[first + n]) << fps << " fps, frame " << n;
        }
        EXPECT_LE(whole.videoMs[first + n - 1], 5000);
        EXPECT_TRUE(first + n == whole.videoMs.size() || whole.videoMs[first + n] >= 5000) << fps << " fps";
        const std::size_t from = 2500 * 48, to = 5000 * 48;
        ASSERT_EQ(part.audio.size(), 2 * (to - from)) << fps << " fps";
        EXPECT_TRUE(std::equal(part.audio.begin(), part.audio.end(), whole.audio.begin() + 2 * from)) << fps << " fps";
        fs::remove("whole.mkv");
        fs::remove("part.mkv");
    }
}

} // namespace
