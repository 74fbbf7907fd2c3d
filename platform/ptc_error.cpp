/*
 * Error stores its message; report passes that message to tell.
 */
#include "platform/ptc_error.h"

#include "platform/notice.h"


namespace ptc {

Error::Error(std::string message) : message_(std::move(message)) {}

void Error::report() const
{
    tell(message_);
}

} // namespace ptc
