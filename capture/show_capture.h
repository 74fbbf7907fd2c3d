#pragma once
// The whole show, as a viewer on an ideal machine would see and hear it, to a
// video file: the real show loop and stage table on a virtual clock that only
// moves when a frame waits, the music rendered in step with it.
#include "capture/video_writer.h"
#include "driver/show_table.h"

#include <span>
#include <string>

struct CaptureOptions {
    std::string out = "zantor.mkv";
    int width = 1600; // 5 x 320: every source pixel exactly 5 x 6 output pixels
    int height = 1200;
    VideoWriter::Picture picture = VideoWriter::Picture::lossless;
    int fps = 0;         // a constant frame rate; 0: each frame at its own time
    double from = 0.0;   // the part of the show captured, in seconds of show
    double to = -1.0;    // negative: to the show's end
    std::string framesDir; // instead of a video: indexed PNGs, a frame list and a WAV
    bool nullSink = false; // render everything, write nothing (for timing)
    bool quiet = false;    // no progress and no summary
    bool force = false;    // an existing video, or an earlier capture's frames, may be replaced
    int sampleRate = 48000;
    std::string program = "demo_capture"; // what messages call the program
};

// What a video file named `out` is written as: MP4 for ".mp4", else Matroska.
VideoWriter::Container containerFor(const std::string& out);
// Why the options cannot make a file (a container that cannot hold their
// video and sound), or empty.
std::string captureOptionsFault(const CaptureOptions& options);

// The exit status of a capture that a quit request (Ctrl+C, SIGTERM, SIGHUP)
// stopped, as shells report an interrupted program.
inline constexpr int interruptedStatus = 130;

// Returns the exit code: 0, 1 after a reported failure or interruptedStatus
// (nothing is left behind at the output's name then).
int captureShow(const CaptureOptions& options, std::span<const Stage> stages = showTable);
