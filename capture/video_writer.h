#pragma once
// The captured show as a video file: Matroska or MP4, the picture as lossless
// H.264 in RGB or as H.264 High in yuv420p (BT.709, limited range), each frame
// at its own time in milliseconds or at a constant rate; the music as FLAC or
// AAC. Written with settings that make two runs
// byte-identical.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct AVDictionary;

class VideoWriter {
public:
    enum class Picture { lossless, h264, upload };
    enum class Sound { flac, aac };
    enum class Container { matroska, mp4 };

    struct Settings {
        std::string path;           // for messages: the file is written through `file`
        std::FILE* file = nullptr;  // open for writing, seekable; the caller closes it
        std::string readBack;       // the same file by a plain path, for an MP4's index moved to the front
        int width = 1600;
        int height = 1200;
        Picture picture = Picture::lossless;
        Sound sound = Sound::flac;
        Container container = Container::matroska;
        int fps = 0; // 0: each frame at its own time, in milliseconds
        int sampleRate = 48000;
    };

    VideoWriter() = default;
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    bool open(const Settings& settings, std::string& error);
    // One picture of width x height 0x00RRGGBB pixels, shown from `pts` for `duration`
    // (in milliseconds, or in frames at a constant rate).
    bool addFrame(const std::uint32_t* xrgb, std::int64_t pts, int duration, std::string& error);
    // The last picture again, from `pts`: a constant rate shows a frame as long as it lasts.
    bool repeatFrame(std::int64_t pts, int duration, std::string& error);
    bool addAudio(const std::int16_t* stereo, std::size_t frames, std::string& error);
    // Flushes both encoders and writes the file's end.
    bool finish(std::string& error);
    // Lets go of the file (and everything else): the caller may close it now.
    void close() { release(); }

private:
    bool openVideo(std::string& error);
    bool openSound(std::string& error);
    bool send(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error);
    bool drain(AVCodecContext* codec, AVStream* stream, std::string& error);
    bool encodeAudioFrames(bool flush, std::string& error);
    void release();
    static int write(void* file, std::uint8_t* data, int size);
    static int read(void* file, std::uint8_t* data, int size);
    static std::int64_t seek(void* file, std::int64_t offset, int whence);
    static int openReadBack(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options);
    static int closeReadBack(AVFormatContext* s, AVIOContext* pb);

    Settings settings_;
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::map<std::int64_t, int> durations_; // presentation time -> duration, for reordered packets of varying length
    std::vector<std::int16_t> pendingAudio_;
    std::int64_t audioSamples_ = 0;
    bool headerWritten_ = false;
};
