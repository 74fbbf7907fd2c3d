#pragma once
#include <exception>
#include <string>

namespace ptc {

// The library's error object: what went wrong, in words a person can act on.
class Error {
public:
    explicit Error(std::string message);
    const std::string& message() const { return message_; }
    // Makes the message known to the user (standard error) and returns; never
    // a box, since the show may go on after it.
    void report() const;

private:
    std::string message_;
};

// Every failing console-library operation throws this.
class DynamicError : public std::exception {
public:
    explicit DynamicError(std::string message) : error_(std::move(message)) {}
    const Error& error() const { return error_; }
    const char* what() const noexcept override { return error_.message().c_str(); }

private:
    Error error_;
};

} // namespace ptc
