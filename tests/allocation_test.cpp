// Frames allocate nothing: every allocation in this test binary is counted
// while counting is switched on.
#include "driver/effect_frames.h"
#include "show_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace

// Every replaceable form is replaced, so that whatever allocates in this
// program pairs with the matching release. They pair malloc with free by
// design; GCC cannot see that and warns at every inlined delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
void* allocate(std::size_t size, std::size_t alignment = alignof(std::max_align_t))
{
    if (counting)
        ++allocations;
    size = size == 0 ? 1 : size;
    void* p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(size)
                  : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

long allocationsOverFrames(const Stage& stage, int frames)
{
    EffectFrames effect(stage.make());
    effect.next(); // the first frame may warm up what the runtime keeps
    counting = true;
    for (int f = 0; f < frames; ++f)
        effect.next();
    counting = false;
    return allocations.exchange(0);
}

TEST(Allocation, EffectFramesAllocateNothing)
{
    counting = true; // the counter itself sees an allocation
    auto probe = std::make_unique<int>(7);
    counting = false;
    ASSERT_EQ(allocations.exchange(0), 1);

    // Long enough for every stamp of every effect.
    for (const Stage& stage : showTable)
        EXPECT_EQ(allocationsOverFrames(stage, 1500), 0) << stage.name;
}

TEST_F(ShowTest, TheShowLoopAllocatesNothingPerFrame)
{
    positionByFrame([](long shown) -> std::uint32_t {
        return shown < 300 ? 0 : shown < 600 ? 11 : shown < 900 ? 29 : 45;
    });
    headless::control().onUpdate = [](const std::uint8_t*, const std::uint32_t*) {
        counting = headless::control().updates >= 2 && headless::control().updates < 2000;
    };
    EXPECT_EQ(run(), 0);
    counting = false;
    EXPECT_EQ(allocations.exchange(0), 0);
    EXPECT_EQ(frames(), 900 + 1500);
}

} // namespace
