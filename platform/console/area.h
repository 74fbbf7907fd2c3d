#pragma once

namespace ptc {

// A rectangle of the frame; right and bottom are exclusive.
class Area {
public:
    Area(int left, int top, int right, int bottom) : left_(left), top_(top), right_(right), bottom_(bottom) {}
    int left() const { return left_; }
    int top() const { return top_; }
    int right() const { return right_; }
    int bottom() const { return bottom_; }

private:
    int left_, top_, right_, bottom_;
};

} // namespace ptc
