#pragma once
// The few file operations that differ between the systems the show runs on.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace os {

// Reads a regular file of at most `limit` bytes. It is opened without blocking
// and checked on the open descriptor, so a named pipe or a device is refused
// at once ("not a regular file (a named pipe)") instead of hanging or being
// read without end.
bool readRegularFile(const char* path, std::size_t limit, std::vector<char>& data, std::string& error);

// Where a program finds a data file it reads by a bare name (the module):
// the current folder first, as it always has; when there is none there, the
// installed data folder (set at build time, ZANTOR_DATA_DIR) or, on Windows,
// the program's own folder, where a shortcut or Explorer may start it from
// elsewhere. The bare name when no folder has it, so the message names it.
std::string dataFile(const char* name);

// The folders dataFile looks in, in words for a program's --help.
std::string dataFileFolders();

// The name a program was started as, for its messages: argv[0] without its
// folder (nor ".exe" on Windows), so an installed program names itself as
// installed; `fallback` when there is none.
std::string programName(const char* argv0, const char* fallback);

// A folder for pictures the user asked for, made if missing: XDG_PICTURES_DIR,
// else the desktop's choice in user-dirs.dirs (as xdg-user-dir reads it), else
// ~/Pictures (%USERPROFILE%\Pictures on Windows); empty, with `error` naming
// the folder and why, if none can be.
std::string picturesFolder(std::string& error);

// The pictures folder a user-dirs.dirs text names ("$HOME/..." or absolute),
// or empty.
std::string userDirsPictures(const std::string& text, const std::string& home);

// Opens `path` for writing only if nothing has that name yet; null (with
// errno) otherwise, so two writers never share a file.
std::FILE* createNewFile(const char* path);

// A claim on a file or folder that other processes can see and that ends
// with this one, however it ends: a crash leaves nothing held.
class PathLock {
public:
    PathLock() = default;
    ~PathLock() { release(); }
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;

    // False when another process (or another PathLock) holds `path`, or it
    // cannot be opened; errno says which (EWOULDBLOCK when held).
    bool tryLock(const std::string& path);
    void release();

private:
    int fd_ = -1;
};

// Gives `from` the name `to` only if nothing has that name: false with errno
// EEXIST when something does, which is then left as it is.
bool renameWithoutReplacing(const char* from, const char* to);

// Standard error sent nowhere while it lives: for libraries that print their
// own diagnostics where the program reports the failure itself.
class QuietStandardError {
public:
    QuietStandardError();
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

} // namespace os
