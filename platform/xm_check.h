#pragma once
#include <cstddef>

namespace midas {

// The player accepts an extended module whose patterns or samples were cut
// off and plays whatever it got; a cut file is refused instead. True when the
// data is not an extended module at all (someone else's format to judge) or
// holds every part its headers announce.
bool extendedModuleComplete(const char* data, std::size_t size);

} // namespace midas
