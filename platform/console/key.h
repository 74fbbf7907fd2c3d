#pragma once

namespace ptc {

class Key {
public:
    static constexpr int escape = 27;
    // Keys with no character of their own, as displays hand them on: beyond
    // every character code.
    static constexpr int right = 0x110001;
    static constexpr int left = 0x110002;
    static constexpr int down = 0x110003;
    static constexpr int up = 0x110004;
    static constexpr int pageDown = 0x110005;
    static constexpr int pageUp = 0x110006;
    static constexpr int home = 0x110007;
    // A seek to a time of the show (a page's time line clicked): this plus
    // its milliseconds.
    static constexpr int seekTo = 0x40000000;
    explicit Key(int code = 0) : code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

} // namespace ptc
