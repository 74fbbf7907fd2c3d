#include "platform/system/screenshot.h"

#include "platform/system/files.h"
#include "platform/system/png_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace os {

std::string saveScreenshot(const std::uint8_t* frame, int width, int height, const std::uint32_t* palette,
                           std::string& error)
{
    char name[32];
    for (int n = 1; n <= 9999; ++n) {
        std::snprintf(name, sizeof name, "zantor-%04d.png", n);
        // Created only if absent, so two shots or two programs never share a name.
        std::FILE* file = createNewFile(name);
        if (file == nullptr && errno == EEXIST)
            continue;
        if (file == nullptr) {
            error = std::string("cannot write ") + name + ": " + std::strerror(errno);
            return "";
        }
        const bool encoded = encodeIndexedPng(file, width, height, frame, palette);
        if (std::fclose(file) != 0 || !encoded) {
            error = std::string("cannot write ") + name + ": the disk refused the picture";
            std::remove(name);
            return "";
        }
#ifdef __EMSCRIPTEN__
        // In a browser the file is in the page's memory: the page offers it as a download.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension" // EM_ASM names its arguments $0...
        EM_ASM({ if (Module.saveFile) Module.saveFile(UTF8ToString($0)); }, name);
#pragma clang diagnostic pop
#endif
        return name;
    }
    error = "cannot write a screenshot: zantor-0001.png to zantor-9999.png all exist";
    return "";
}

} // namespace os
