#pragma once
#include <array>
#include <cstddef>

namespace ptc {

// Fixed ring of waiting key codes. It never allocates: when it is full, the
// oldest key other than Escape makes room, so an Escape is never lost.
class KeyQueue {
public:
    static constexpr int escape = 27;

    bool empty() const { return count_ == 0; }
    void push(int code)
    {
        if (count_ == codes_.size() && !dropOldestOrdinary())
            return; // full of Escapes already
        codes_[(head_ + count_) % codes_.size()] = code;
        ++count_;
    }
    int pop()
    {
        if (count_ == 0)
            return 0;
        int code = codes_[head_];
        head_ = (head_ + 1) % codes_.size();
        --count_;
        return code;
    }
    void clear() { head_ = count_ = 0; }

private:
    bool dropOldestOrdinary()
    {
        for (std::size_t i = 0; i < count_; ++i) {
            if (codes_[(head_ + i) % codes_.size()] == escape)
                continue;
            for (std::size_t j = i; j + 1 < count_; ++j)
                codes_[(head_ + j) % codes_.size()] = codes_[(head_ + j + 1) % codes_.size()];
            --count_;
            return true;
        }
        return false;
    }

    std::array<int, 64> codes_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

} // namespace ptc
