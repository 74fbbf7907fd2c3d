/*
 * Locates and reads the program's files and folders the same way on Windows and POSIX: small
 * wrappers in the unnamed namespace hide the two systems' calls, and the public functions are
 * built on them. Data files are searched for in a fixed order of folders, and the pictures folder
 * is taken from the environment, the desktop's user-dirs.dirs or the home folder, then made if it
 * is absent. Files are read whole only when regular and within a size limit, and created only when
 * new. A lock, a rename that never overwrites, and a scoped silencing of standard error complete
 * the set.
 */
#include "platform/system/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif
#include <cctype>
#include <cstdlib>

namespace os {

namespace {

#ifdef _WIN32
using Stat = struct _stat64;
// Binary mode keeps bytes untranslated, and _O_NOINHERIT keeps the descriptor out of child
// processes.
int openForReading(const char* path) { return ::_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
int describe(int fd, Stat& info) { return ::_fstat64(fd, &info); }
int describePath(const char* path, Stat& info) { return ::_stat64(path, &info); }
int readSome(int fd, char* buffer, unsigned size) { return ::_read(fd, buffer, size); }
void closeFile(int fd) { ::_close(fd); }
bool regular(const Stat& info) { return (info.st_mode & _S_IFMT) == _S_IFREG; }
const char* kind(const Stat& info) { return (info.st_mode & _S_IFMT) == _S_IFDIR ? "a directory" : "a device"; }
const char* const nullDevice = "NUL";
#else
using Stat = struct stat;
// O_NONBLOCK stops an open of a named pipe with no writer from hanging; the regular-file check
// made after opening then refuses it.
int openForReading(const char* path) { return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }
int describe(int fd, Stat& info) { return ::fstat(fd, &info); }
int describePath(const char* path, Stat& info) { return ::stat(path, &info); }
// The result is long to hold read's signed count, where -1 is an error.
long readSome(int fd, char* buffer, unsigned size) { return ::read(fd, buffer, size); }
void closeFile(int fd) { ::close(fd); }
bool regular(const Stat& info) { return S_ISREG(info.st_mode); }
const char* kind(const Stat& info)
{
    if (S_ISDIR(info.st_mode))
        return "a directory";
    if (S_ISFIFO(info.st_mode))
        return "a named pipe";
    if (S_ISCHR(info.st_mode))
        return "a character device";
    if (S_ISBLK(info.st_mode))
        return "a block device";
    if (S_ISSOCK(info.st_mode))
        return "a socket";
    return "not an ordinary file";
}
const char* const nullDevice = "/dev/null";
#endif

// Any entry stat can describe counts, directories included.
bool exists(const std::string& path)
{
    Stat info{};
    return describePath(path.c_str(), info) == 0;
}

#ifdef _WIN32
// Keeps the trailing separator so a name can be appended; a failed or truncated module path gives
// an empty string.
std::string programFolder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return "";
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}
int makeFolder(const char* path) { return ::_mkdir(path); }
#else
// 0755 is further narrowed by the process umask.
int makeFolder(const char* path) { return ::mkdir(path, 0755); }
#endif

} // namespace

// Falls back to the bare name, so a later open reports its error against the name as given.
std::string dataFile(const char* name)
{
    if (exists(name))
        return name;
#ifdef ZANTOR_DATA_DIR
    if (const std::string installed = std::string(ZANTOR_DATA_DIR) + "/" + name; exists(installed))
        return installed;
#endif
#ifdef _WIN32
    if (const std::string folder = programFolder(); !folder.empty() && exists(folder + name))
        return folder + name;
#endif
    return name;
}

std::string dataFileFolders()
{
    std::string where = "the current folder";
#ifdef ZANTOR_DATA_DIR
    where += ", then " ZANTOR_DATA_DIR;
#endif
#ifdef _WIN32
    where += ", then the program's own folder";
#endif
    return where;
}

// For "C:\\bin\\Zantor.EXE" the folder goes and the case-blind ".exe" check strips the suffix,
// giving "Zantor"; a path ending in a separator leaves nothing, so the fallback is used.
std::string programName(const char* argv0, const char* fallback)
{
#ifdef __EMSCRIPTEN__
    return fallback; // every page's program is "./this.program"
#endif
    std::string name = argv0 != nullptr && *argv0 != '\0' ? argv0 : fallback;
#ifdef _WIN32
    name = name.substr(name.find_last_of("\\/") + 1);
    if (name.size() > 4) {
        std::string suffix = name.substr(name.size() - 4);
        for (char& c : suffix)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (suffix == ".exe")
            name.resize(name.size() - 4);
    }
#else
    name = name.substr(name.find_last_of('/') + 1);
#endif
    return name.empty() ? fallback : name;
}

// For the line XDG_PICTURES_DIR="$HOME/Bilder" with home "/h", substr(5) keeps "/Bilder" and the
// result is "/h/Bilder"; blank, commented, unterminated and relative entries are skipped.
std::string userDirsPictures(const std::string& text, const std::string& home)
{
    std::string found;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        line = line.substr(first);
        static const std::string key = "XDG_PICTURES_DIR=\"";
        if (line.compare(0, key.size(), key) != 0)
            continue;
        const std::size_t close = line.find('"', key.size());
        if (close == std::string::npos)
            continue;
        std::string value = line.substr(key.size(), close - key.size());
        // The file's two forms: "$HOME/..." and an absolute path; $HOME alone is no pictures folder.
        if (value.compare(0, 6, "$HOME/") == 0 && value.size() > 6)
            value = home + value.substr(5);
        else if (value.empty() || value[0] != '/')
            continue;
        found = value; // the last line wins, as when the shell reads the file
    }
    return found;
}

// The order is the XDG_PICTURES_DIR variable, then user-dirs.dirs (POSIX only), then home plus
// "Pictures"; `from` tells the error message where the name came from.
std::string picturesFolder(std::string& error)
{
    std::string folder;
    std::string from;
#ifdef _WIN32
    const char* home = std::getenv("USERPROFILE");
    const char separator = '\\';
#else
    const char* home = std::getenv("HOME");
    const char separator = '/';
#endif
    if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg != nullptr && *xdg != '\0') {
        folder = xdg;
        from = " (XDG_PICTURES_DIR)";
    }
#ifndef _WIN32
    // The desktop's own choice, as xdg-user-dir finds it (a German desktop's ~/Bilder).
    if (folder.empty() && home != nullptr && *home != '\0') {
        // Only an absolute XDG_CONFIG_HOME is used; otherwise the standard ~/.config is.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const std::string dirs =
            (config != nullptr && *config == '/' ? std::string(config) : std::string(home) + "/.config") +
            "/user-dirs.dirs";
        std::vector<char> text;
        std::string ignored;
        // A missing or unreadable file leaves `folder` empty, and the home fallback below then
        // also clears `from`.
        if (readRegularFile(dirs.c_str(), 64 * 1024, text, ignored)) {
            folder = userDirsPictures(std::string(text.begin(), text.end()), home);
            from = " (from " + dirs + ")";
        }
    }
#endif
    if (folder.empty()) {
        if (home == nullptr || *home == '\0') {
            error = "no pictures folder (no home folder is set)";
            return "";
        }
        folder = std::string(home) + separator + "Pictures";
        from = "";
    }
    Stat info{};
    // The folder is made only when stat fails, and mkdir makes a single level; errno then comes
    // from mkdir.
    if (describePath(folder.c_str(), info) != 0 && makeFolder(folder.c_str()) != 0) {
        error = "cannot make " + folder + from + ": " + std::strerror(errno);
        return "";
    }
    return folder;
}

// Appends to `data` without clearing it. The size is checked from stat and again while reading,
// since the file can grow in between.
bool readRegularFile(const char* path, std::size_t limit, std::vector<char>& data, std::string& error)
{
    const int fd = openForReading(path);
    if (fd < 0) {
        // Windows cannot open a folder at all ("Permission denied"): say what it is.
        const int reason = errno;
        Stat info{};
        if (describePath(path, info) == 0 && !regular(info))
            error = std::string("not a regular file (") + kind(info) + ")";
        else
            error = std::strerror(reason);
        return false;
    }
    Stat info{};
    bool ok = describe(fd, info) == 0;
    if (!ok) {
        error = std::strerror(errno);
    } else if (!regular(info)) {
        error = std::string("not a regular file (") + kind(info) + ")";
        ok = false;
    } else if (static_cast<std::size_t>(info.st_size) > limit) {
        error = "too large to be a module that can be played";
        ok = false;
    }
    // When a check above failed the loop is skipped, but the descriptor is still closed below.
    char chunk[65536];
    while (ok) {
        const auto got = readSome(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = std::strerror(errno);
            ok = false;
        } else if (got == 0) {
            break;
        } else if (data.size() + static_cast<std::size_t>(got) > limit) {
            error = "too large to be a module that can be played";
            ok = false;
        } else {
            data.insert(data.end(), chunk, chunk + got);
        }
    }
    closeFile(fd);
    return ok;
}

// O_EXCL makes the open fail when the path exists, so nothing is overwritten; null is returned
// with errno set.
std::FILE* createNewFile(const char* path)
{
#ifdef _WIN32
    const int fd = ::_open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    std::FILE* file = fd < 0 ? nullptr : ::_fdopen(fd, "wb");
#else
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
#endif
    // When the descriptor cannot become a FILE, the file just made is closed and removed, and the
    // open's errno is kept for the caller.
    if (fd >= 0 && file == nullptr) {
        const int saved = errno;
        closeFile(fd);
        std::remove(path);
        errno = saved;
    }
    return file;
}

// Any earlier lock is let go first, so one PathLock holds at most one descriptor. The lock lasts
// while fd_ stays open.
bool PathLock::tryLock(const std::string& path)
{
    release();
#ifdef _WIN32
    // Only the capture takes locks, and it is built where flock() is.
    (void)path;
    return true;
#else
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0)
        return false;
    // LOCK_NB makes a lock held elsewhere fail at once; errno is restored after release so the
    // caller sees why.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        release();
        errno = saved;
        return false;
    }
    return true;
#endif
}

// Can be called repeatedly: fd_ is -1 afterwards.
void PathLock::release()
{
    if (fd_ >= 0)
        closeFile(fd_);
    fd_ = -1;
}

bool renameWithoutReplacing(const char* from, const char* to)
{
#ifdef _WIN32
    if (::MoveFileExA(from, to, 0)) // without MOVEFILE_REPLACE_EXISTING it never replaces
        return true;
    const DWORD reason = ::GetLastError();
    // Windows errors become errno, so callers test EEXIST on both systems.
    errno = reason == ERROR_ALREADY_EXISTS || reason == ERROR_FILE_EXISTS ? EEXIST : EACCES;
    return false;
#else
#if defined(RENAME_NOREPLACE) && !defined(__EMSCRIPTEN__)
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean the kernel or file system lacks this rename; any other error, EEXIST
    // among them, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A file system that cannot rename so: a second name made only if free, then the first let go.
    if (::link(from, to) != 0)
        return false;
    ::unlink(from);
    return true;
#endif
}

// stderr is flushed first so text already buffered reaches the real stream before descriptor 2
// points at the null device.
QuietStandardError::QuietStandardError()
{
    std::fflush(stderr);
#ifdef _WIN32
    saved_ = ::_dup(2);
    const int null = ::_open(nullDevice, _O_WRONLY);
    if (saved_ >= 0 && null >= 0)
        ::_dup2(null, 2);
#else
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open(nullDevice, O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0)
        ::dup2(null, STDERR_FILENO);
#endif
    if (null >= 0)
        closeFile(null);
}

QuietStandardError::~QuietStandardError()
{
    // A failed dup left nothing to restore; descriptor 2 was then never redirected.
    if (saved_ < 0)
        return;
#ifdef _WIN32
    ::_dup2(saved_, 2);
#else
    ::dup2(saved_, STDERR_FILENO);
#endif
    closeFile(saved_);
}

} // namespace os
