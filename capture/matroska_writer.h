#pragma once
// The captured show as a Matroska file: video (lossless H.264 in RGB, or H.264
// in yuv420p for upload) with a presentation time per frame in milliseconds,
// and the music as FLAC. Written with settings that make two runs byte-identical.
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
struct SwsContext;

class MatroskaWriter {
public:
    struct Settings {
        std::string path;           // for messages: the file is written through `file`
        std::FILE* file = nullptr;  // open for writing, seekable; the caller closes it
        int width = 1600;
        int height = 1200;
        bool lossless = true;
        int sampleRate = 48000;
    };

    MatroskaWriter() = default;
    ~MatroskaWriter();
    MatroskaWriter(const MatroskaWriter&) = delete;
    MatroskaWriter& operator=(const MatroskaWriter&) = delete;

    bool open(const Settings& settings, std::string& error);
    // One picture of width x height RGB bytes, shown from `ms` for `durationMs`.
    bool addFrame(const std::uint8_t* rgb, std::int64_t ms, int durationMs, std::string& error);
    bool addAudio(const std::int16_t* stereo, std::size_t frames, std::string& error);
    // Flushes both encoders and writes the file's end.
    bool finish(std::string& error);
    // Lets go of the file (and everything else): the caller may close it now.
    void close() { release(); }

private:
    bool send(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error);
    bool drain(AVCodecContext* codec, AVStream* stream, std::string& error);
    bool encodeAudioFrames(bool flush, std::string& error);
    void release();
    static int write(void* file, std::uint8_t* data, int size);
    static std::int64_t seek(void* file, std::int64_t offset, int whence);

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
    SwsContext* toYuv_ = nullptr;
    std::map<std::int64_t, int> durations_; // presentation time -> duration, for reordered packets
    std::vector<std::int16_t> pendingAudio_;
    std::int64_t audioSamples_ = 0;
    bool headerWritten_ = false;
};
