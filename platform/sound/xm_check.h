#pragma once
#include <cstddef>
#include <string>

namespace midas {

// The player plays whatever it can make of an extended module: cut off
// patterns or samples, an unknown version read with another layout, an empty
// song or no sample at all all play as a silent or stuck show. The file is
// walked as the player reads it (each layout it reads, header sizes as it
// takes them), and refused when what it declares runs past its end. Returns what is
// wrong with such a file (a phrase that follows "zantor.xm: "), or an empty
// string for a complete extended module or a file of another format, which is
// the player's to judge.
std::string extendedModuleFault(const char* data, std::size_t size);

} // namespace midas
