#include "platform/system/screenshot.h"

#include "platform/system/files.h"
#include "platform/system/png_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

namespace os {

namespace {

bool refusedHere(int reason) { return reason == EACCES || reason == EROFS || reason == EPERM; }

// " (/the/folder)", or nothing when it cannot be told.
std::string currentFolder()
{
    char path[4096];
#ifdef _WIN32
    const bool known = ::_getcwd(path, sizeof path) != nullptr;
#else
    const bool known = ::getcwd(path, sizeof path) != nullptr;
#endif
    return known ? std::string(" (") + path + ")" : std::string();
}

// `refused`: the folder may not be written to.
std::string saveIn(const std::string& folder, const std::uint8_t* frame, int width, int height,
                   const std::uint32_t* palette, std::string& error, bool& refused)
{
    refused = false;
    for (int n = 1; n <= 9999; ++n) {
        char file[32];
        std::snprintf(file, sizeof file, "zantor-%04d.png", n);
#ifdef _WIN32
        const char* const separator = "\\"; // one kind of slash in the name the user reads
#else
        const char* const separator = "/";
#endif
        const std::string name = folder.empty() ? file : folder + separator + file;
        const char* path = name.c_str();
        // Created only if absent, so two shots or two programs never share a name.
        std::FILE* out = createNewFile(path);
        if (out == nullptr && errno == EEXIST)
            continue;
        if (out == nullptr) {
            const int reason = errno;
            refused = refusedHere(reason);
            error = "cannot write " + name + (folder.empty() ? " in the current folder" + currentFolder() : "") + ": " +
                    std::strerror(reason);
            return "";
        }
        const bool encoded = encodeIndexedPng(out, width, height, frame, palette);
        if (std::fclose(out) != 0 || !encoded) {
            error = "cannot write " + name + ": the disk refused the picture";
            std::remove(path);
            return "";
        }
#ifdef __EMSCRIPTEN__
        // In a browser the file is in the page's memory: the page offers it as a download.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension" // EM_ASM names its arguments $0...
        EM_ASM({ if (Module.saveFile) Module.saveFile(UTF8ToString($0)); }, path);
#pragma clang diagnostic pop
#endif
        return name;
    }
    error = "cannot write a screenshot: zantor-0001.png to zantor-9999.png all exist";
    if (!folder.empty())
        error += " in " + folder;
    return "";
}

} // namespace

std::string saveScreenshot(const std::uint8_t* frame, int width, int height, const std::uint32_t* palette,
                           std::string& error)
{
    bool refused = false;
    const std::string name = saveIn("", frame, width, height, palette, error, refused);
    if (!name.empty() || !refused)
        return name;
    // A folder the user may not write to (the show started from /usr/games,
    // say): the pictures folder, named in the message.
    // A failure there is said with the first one, so both reasons are known.
    const std::string here = error;
    std::string why;
    const std::string pictures = picturesFolder(why);
    if (pictures.empty()) {
        error = here + "; nor in the pictures folder: " + why;
        return "";
    }
    const std::string saved = saveIn(pictures, frame, width, height, palette, why, refused);
    if (saved.empty())
        error = here + "; nor in the pictures folder: " + why;
    return saved;
}

} // namespace os
