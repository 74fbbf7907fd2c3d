#include "capture/capture_files.h"

#include "platform/system/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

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

} // namespace

CaptureFiles::~CaptureFiles() { discard(); }

bool CaptureFiles::prepareVideo(const std::string& out, bool force, const std::string& module, std::string& error)
{
    out_ = out;
    std::error_code ec;
    const fs::file_status target = fs::status(out, ec);
    if (fs::exists(target)) {
        if (!fs::is_regular_file(target)) {
            error = out + ": " + kindOf(target.type()) + ", not a file a video may replace";
            return false;
        }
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
        if (video_ != nullptr)
            return true;
        if (errno != EEXIST)
            break;
    }
    error = "cannot write " + out + ": " + std::strerror(errno);
    temporary_.clear();
    return false;
}

bool CaptureFiles::keepVideo(std::string& error)
{
    std::FILE* file = video_;
    video_ = nullptr;
    if (std::fclose(file) != 0) {
        error = out_ + ": " + std::strerror(errno);
        return false;
    }
    std::error_code ec;
    fs::rename(temporary_, out_, ec);
    if (ec) {
        error = out_ + ": " + ec.message();
        return false;
    }
    temporary_.clear();
    return true;
}

bool CaptureFiles::isFrameFileName(const std::string& name)
{
    if (name == "frames.txt" || name == "zantor.wav")
        return true;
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
        madeFolder_ = fs::create_directories(folder, ec);
        if (ec) {
            error = "cannot make " + folder + ": " + ec.message();
            return false;
        }
        return true;
    }
    std::vector<fs::path> earlier;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!force || !isFrameFileName(name) || entry.is_directory()) {
            error = folder + ": " +
                    (force ? "holds " + name + ", which no capture wrote" : "not empty (--force replaces the frames there)");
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
    created_.push_back(path);
    return file;
}

bool CaptureFiles::close(std::FILE* file, const std::string& name, std::string& error)
{
    // A failed write leaves its reason in errno; a failed close gives its own.
    const bool written = std::ferror(file) == 0;
    int reason = errno;
    errno = 0;
    if (std::fclose(file) != 0)
        reason = errno;
    else if (written)
        return true;
    error = "cannot write " + (fs::path(folder_) / name).string() + ": " +
            (reason != 0 ? std::strerror(reason) : "the disk refused it");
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
    for (const std::string& path : created_)
        fs::remove(path, ec);
    if (madeFolder_)
        fs::remove(folder_, ec); // only when empty
    madeFolder_ = false;
    created_.clear();
}
