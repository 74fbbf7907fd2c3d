#pragma once
// Reading what the programs wrote: a file's bytes, and what Pillow (an
// independent reader) makes of a picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<char> bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A picture's indices, a newline, then its palette, in hex, as Pillow reads
// them (tests/pillow_read.py); a failure to run it is a test failure.
inline std::string pillowRead(const std::filesystem::path& file)
{
    const std::string command =
        std::string("/usr/bin/python3 ") + ZANTOR_SOURCE_DIR + "/tests/pillow_read.py " + file.string();
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char chunk[4096];
    std::size_t got = 0;
    while (pipe != nullptr && (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        text.append(chunk, got);
    if (pipe == nullptr || pclose(pipe) != 0)
        ADD_FAILURE() << command;
    return text;
}
