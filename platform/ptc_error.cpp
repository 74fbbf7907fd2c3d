#include "platform/ptc_error.h"

#include "platform/notice.h"

#include <cstdio>

namespace ptc {

Error::Error(std::string message) : message_(std::move(message)) {}

void Error::report() const
{
    std::fprintf(stderr, "zantor: %s\n", message_.c_str());
    std::fflush(stderr);
    notify(message_);
}

} // namespace ptc
