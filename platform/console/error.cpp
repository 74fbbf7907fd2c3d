/*
 * Error keeps its message, and report writes it out through os::tell.
 */
#include "platform/console/error.h"

#include "platform/system/report.h"

namespace ptc {

Error::Error(std::string message) : message_(std::move(message)) {}

void Error::report() const
{
    os::tell(message_);
}

} // namespace ptc
