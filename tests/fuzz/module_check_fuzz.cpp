// libFuzzer target: the module check on any bytes. It must neither crash nor
// read outside the file, and it must end in steps bounded by the file's size.
#include "platform/sound/xm_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    midas::extendedModuleFault(reinterpret_cast<const char*>(data), size);
    return 0;
}
