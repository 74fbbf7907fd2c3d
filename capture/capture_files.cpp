/*
 * Manages the files a capture writes, so that only what this run created is ever removed.
 * prepareVideo or prepareFolder runs first: it checks the target, takes a lock and makes the
 * temporary video or the folder. create and close record each frame file's path and closed size in
 * created_. keepVideo and keepFolder then check each recorded file against its size through
 * whole() and release the lock. Anything not kept is undone by discard, which the destructor also
 * calls, using the shared temporary_, created_, madeFolder_ and lock_ state.
 */
#include "capture/capture_files.h"

#include "platform/system/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Words a file type for the error messages; any type not listed gets the default wording.
std::string kindOf(fs::file_type type)
{
    switch (type) {
    case fs::file_type::directory: return "a folder";
    case fs::file_type::character: return "a character device";
    case fs::file_type::block: return "a block device";
    case fs::file_type::fifo: return "a named pipe";
    case fs::file_type::socket: return "a socket";
    default: return "not a regular file";
    }
}

// The bytes an open file holds, as it stands: compared with what is at its
// name in the end, so a file removed or replaced meanwhile is noticed.
long long sizeOf(std::FILE* file)
{
    // Flushing first makes bytes still in the stream's buffer count. A failure gives -1, which
    // whole() always rejects.
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(file);
}

} // namespace

CaptureFiles::~CaptureFiles() { discard(); }

bool CaptureFiles::prepareVideo(const std::string& out, bool force, const std::string& module, std::string& error)
{
    out_ = out;
    force_ = force;
    std::error_code ec;
    // status follows links, so a link to nothing reads as absent and is caught by the
    // symlink_status branch below.
    const fs::file_status target = fs::status(out, ec);
    if (fs::exists(target)) {
        if (!fs::is_regular_file(target)) {
            error = out + ": " + kindOf(target.type()) + ", not a file a video may replace";
            return false;
        }
        // equivalent compares the files themselves, so another path to the module is refused too.
        // An error from ec counts as not equivalent.
        if (fs::equivalent(out, module, ec)) {
            error = out + ": the module being played, not a file a video may replace";
            return false;
        }
        if (!force) {
            error = out + ": exists (--force replaces it)";
            return false;
        }
    } else if (fs::is_symlink(fs::symlink_status(out, ec)) && !force) {
        error = out + ": exists, a link to nothing (--force replaces it)";
        return false;
    }
    // A name no other run holds: created only if nothing has it yet.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        temporary_ = out + (attempt == 1 ? "" : "." + std::to_string(attempt)) + ".part";
        video_ = os::createNewFile(temporary_.c_str());
        if (video_ != nullptr) {
            // Holding this lock makes another run that meets this name see EWOULDBLOCK at its own
            // tryLock.
            lock_.tryLock(temporary_);
            return true;
        }
        if (errno != EEXIST)
            break;
        // A running capture holds its temporary file; one that crashed left
        // its file to its owner, and this run takes the next name.
        os::PathLock other;
        // Only EWOULDBLOCK means a live owner. If the lock can be taken, the file was left by a
        // crashed run, and the loop moves on to the next name.
        if (!other.tryLock(temporary_) && errno == EWOULDBLOCK) {
            error = out + ": being written by another capture (" + temporary_ + ")";
            temporary_.clear();
            return false;
        }
    }
    error = "cannot write " + out + ": " + std::strerror(errno);
    temporary_.clear();
    return false;
}

bool CaptureFiles::whole(const std::string& path, long long bytes, std::string& error)
{
    std::error_code ec;
    // A missing file, or bytes of -1 (never closed or not measured), always fails.
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && bytes >= 0 && size == static_cast<std::uintmax_t>(bytes))
        return true;
    error = path + ": removed or changed by someone else while the capture ran";
    return false;
}

bool CaptureFiles::keepVideo(std::string& error)
{
    // video_ is cleared before closing so that discard never closes it twice. temporary_ stays, so
    // a failure here still lets discard remove the file.
    std::FILE* file = video_;
    video_ = nullptr;
    const long long bytes = sizeOf(file);
    if (std::fclose(file) != 0) {
        error = out_ + ": " + std::strerror(errno);
        return false;
    }
    // The size measured before fclose must match what now stands at the temporary name.
    if (!whole(temporary_, bytes, error))
        return false;
    std::error_code ec;
    // With force the rename replaces any file at out_. Otherwise renameWithoutReplacing fails with
    // EEXIST when one is there.
    if (force_) {
        fs::rename(temporary_, out_, ec);
    } else if (!os::renameWithoutReplacing(temporary_.c_str(), out_.c_str())) {
        if (errno == EEXIST) {
            // Someone's file appeared there meanwhile: theirs stays, and so does the video.
            error = out_ +
                    ": appeared while the capture ran and is left as it is (--force replaces it); the video is " +
                    temporary_;
            // Clearing the name and releasing the lock keeps discard and the destructor from
            // removing the finished video.
            temporary_.clear();
            lock_.release();
            return false;
        }
        // Any other rename failure keeps temporary_ set, so discard removes the partial video.
        ec = std::error_code(errno, std::generic_category());
    }
    if (ec) {
        error = out_ + ": " + ec.message();
        return false;
    }
    temporary_.clear();
    lock_.release();
    return true;
}

bool CaptureFiles::isFrameFileName(const std::string& name)
{
    if (name == "frames.txt" || name == "zantor.wav")
        return true;
    // For example "frame-00042.png": 15 characters, ".png" at 11, and the first non-digit from 6
    // found at 11, so positions 6 to 10 are all digits.
    return name.size() == 15 && name.compare(0, 6, "frame-") == 0 && name.compare(11, 4, ".png") == 0 &&
           name.find_first_not_of("0123456789", 6) == 11;
}

bool CaptureFiles::prepareFolder(const std::string& folder, bool force, std::string& error)
{
    folder_ = folder;
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (fs::exists(status) && !fs::is_directory(status)) {
        error = folder + ": " + kindOf(status.type()) + ", not a folder";
        return false;
    }
    if (!fs::exists(status)) {
        // Recording that this run made the folder lets discard remove it and lets the contents
        // check below be skipped.
        madeFolder_ = fs::create_directories(folder, ec);
        if (ec) {
            error = "cannot make " + folder + ": " + ec.message();
            return false;
        }
    }
    // Before anything in it is looked at or removed: another capture at
    // work there keeps what it writes.
    if (!lock_.tryLock(folder)) {
        error = folder + ": " + (errno == EWOULDBLOCK ? "in use by another capture" : std::strerror(errno));
        return false;
    }
    if (madeFolder_)
        return true;
    std::vector<fs::path> earlier;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Every entry is checked before any is removed, so one refused name leaves the folder
        // untouched.
        if (!force || !isFrameFileName(name) || entry.is_directory()) {
            error = folder + ": " +
                    (force ? "holds " + name + ", which no capture wrote"
                           : "not empty (--force replaces the frames there)");
            return false;
        }
        earlier.push_back(entry.path());
    }
    if (ec) {
        error = folder + ": " + ec.message();
        return false;
    }
    for (const fs::path& path : earlier)
        if (!fs::remove(path, ec) || ec) {
            error = "cannot remove " + path.string() + ": " + ec.message();
            return false;
        }
    return true;
}

std::FILE* CaptureFiles::create(const std::string& name, std::string& error)
{
    const std::string path = (fs::path(folder_) / name).string();
    std::FILE* file = os::createNewFile(path.c_str());
    if (file == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // Recorded at once with bytes of -1. discard removes it even if it is never closed, and
    // keepFolder fails it until close records a size.
    created_.push_back(Written{path});
    return file;
}

bool CaptureFiles::close(std::FILE* file, const std::string& name, std::string& error)
{
    // A failed write leaves its reason in errno; a failed close gives its own.
    const std::string path = (fs::path(folder_) / name).string();
    const long long bytes = sizeOf(file);
    // errno is saved and then reset, so a failure reported by fclose can be told apart from an
    // earlier failed write. A stream error with errno of 0 reports that the disk refused it.
    const bool written = std::ferror(file) == 0 && bytes >= 0;
    int reason = errno;
    errno = 0;
    if (std::fclose(file) != 0) {
        reason = errno;
    } else if (written) {
        // Closed in the order made, so the newest match is near the end.
        const auto made =
            std::find_if(created_.rbegin(), created_.rend(), [&path](const Written& w) { return w.path == path; });
        if (made != created_.rend())
            made->bytes = bytes;
        return true;
    }
    error = "cannot write " + path + ": " + (reason != 0 ? std::strerror(reason) : "the disk refused it");
    return false;
}

void CaptureFiles::discard()
{
    std::error_code ec;
    if (video_ != nullptr) {
        std::fclose(video_);
        video_ = nullptr;
    }
    if (!temporary_.empty())
        fs::remove(temporary_, ec);
    temporary_.clear();
    for (const Written& w : created_)
        fs::remove(w.path, ec);
    if (madeFolder_)
        fs::remove(folder_, ec); // only when empty
    madeFolder_ = false;
    created_.clear();
    lock_.release();
}

bool CaptureFiles::keepFolder(std::string& error)
{
    // Stops at the first file that is missing or changed, with created_ kept, so a later discard
    // still removes every file.
    for (const Written& w : created_)
        if (!whole(w.path, w.bytes, error))
            return false;
    created_.clear();
    madeFolder_ = false;
    lock_.release();
    return true;
}
