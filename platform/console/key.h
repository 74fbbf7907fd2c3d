#pragma once

namespace ptc {

class Key {
public:
    static constexpr int escape = 27;
    explicit Key(int code = 0) : code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

} // namespace ptc
