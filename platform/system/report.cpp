/*
 * Prints one prefixed line to standard error and flushes it at once.
 */
#include "platform/system/report.h"

#include <cstdio>

namespace os {

void tell(const std::string& message)
{
    std::fprintf(stderr, "zantor: %s\n", message.c_str());
    std::fflush(stderr);
}

} // namespace os
