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

// Opens `path` for writing only if nothing has that name yet; null (with
// errno) otherwise, so two writers never share a file.
std::FILE* createNewFile(const char* path);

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
