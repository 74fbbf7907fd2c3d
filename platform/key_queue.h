#pragma once
#include <array>

namespace ptc {

// Fixed ring of waiting key codes; a full ring drops new keys rather than allocate.
class KeyQueue {
public:
    bool empty() const { return count_ == 0; }
    void push(int code)
    {
        if (count_ == codes_.size())
            return;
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
    std::array<int, 64> codes_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

} // namespace ptc
