#pragma once
// Writes a generated asset, whole, from any contiguous run of bytes; false
// when the file cannot be written.
#include <fstream>
#include <string>

template <typename Bytes> bool writeAsset(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
