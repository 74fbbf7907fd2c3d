#pragma once
// Where a capture writes. Every file is created new, never through a link and
// never over another's, and only what this run created is ever removed: a
// video goes to a temporary name of its own and takes its final name at once
// when complete; frames go into a folder that held none of someone else's.
#include "platform/system/files.h"

#include <cstdio>
#include <string>
#include <vector>

class CaptureFiles {
public:
    CaptureFiles() = default;
    ~CaptureFiles(); // whatever was not kept is removed
    CaptureFiles(const CaptureFiles&) = delete;
    CaptureFiles& operator=(const CaptureFiles&) = delete;

    // Checks that `out` may become the video (an existing file only with
    // `force`, never a folder, a device or the module being played) and makes
    // this run's temporary file beside it. False with `error` saying why.
    bool prepareVideo(const std::string& out, bool force, const std::string& module, std::string& error);
    std::FILE* video() const { return video_; }
    const std::string& temporary() const { return temporary_; }
    // Closes the temporary file, checks that all of it is there and gives it
    // the final name. A file that appeared at that name meanwhile is replaced
    // only with `force`; otherwise the video stays under its temporary name,
    // which `error` gives.
    bool keepVideo(std::string& error);

    // Makes `folder` (or takes an empty one; with `force` one that holds only
    // an earlier capture's frames, which are removed first).
    bool prepareFolder(const std::string& folder, bool force, std::string& error);
    // A new file in the folder, open for writing; null with `error`.
    std::FILE* create(const std::string& name, std::string& error);
    // Closes a file from create(), checking that all of it reached the disk.
    bool close(std::FILE* file, const std::string& name, std::string& error);
    // The frames stay, once every file written is checked to be there whole.
    bool keepFolder(std::string& error);

    // Removes every file this run created (and the folder, if it made it).
    void discard();

    // Names a capture writes into its folder: another's files are not touched.
    static bool isFrameFileName(const std::string& name);

private:
    struct Written {
        std::string path;
        long long bytes = -1; // once closed
    };
    static bool whole(const std::string& path, long long bytes, std::string& error);

    std::string out_, temporary_, folder_;
    std::FILE* video_ = nullptr;
    bool force_ = false;
    bool madeFolder_ = false;
    std::vector<Written> created_;
    os::PathLock lock_; // the folder, or the temporary video, while this run writes it
};
