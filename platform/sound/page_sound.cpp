#include "platform/sound/page_sound.h"

#include "platform/console/clock.h"
#include "platform/sound/module_player.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace midas {
namespace {

// The page's side: `Module.zantorSound`, which the page sets up within the
// visitor's click (the only time a browser lets sound start).
// clang-format off
EM_JS(int, pageRate, (), { return Module.zantorSound ? Module.zantorSound.rate : 0; });
EM_JS(void, pagePush, (const std::int16_t* stereo, int frames), {
    Module.zantorSound.push(HEAP16.subarray(stereo >> 1, (stereo >> 1) + 2 * frames));
});
EM_JS(void, pageSend, (), { Module.zantorSound.send(); });
EM_JS(void, pagePlay, (), { Module.zantorSound.play(); });
EM_JS(double, pagePlayed, (), { return Module.zantorSound.played(); });
EM_JS(void, pageFade, (int frames), { Module.zantorSound.fade(frames); });
EM_JS(int, pageFaded, (), { return Module.zantorSound.faded() ? 1 : 0; });
EM_JS(void, pageQuiet, (), { Module.zantorSound.quiet(); });
EM_JS(void, pagePause, (int frames), { Module.zantorSound.pause(frames); });
EM_JS(void, pageResume, (int frames), { Module.zantorSound.resume(frames); });
EM_JS(void, pageFlush, (int frames), { Module.zantorSound.flush(frames); });
// clang-format on

// Even at 96 kHz the queue's blocks fit among the marks kept.
static_assert(64 * blockFrames > pageQueueSeconds * 96000 + blockFrames);

// The song rendered ahead of the worklet, whose played frames are what is
// heard: so the stages follow the sound, however deep the queue.
class PageSound final : public SoundBackend {
public:
    ~PageSound() override
    {
        std::string ignored;
        close(ignored);
    }

    bool open(std::string& error) override
    {
        rate_ = pageRate();
        if (rate_ <= 0) {
            error = "the page gave the show no sound output";
            return false;
        }
        return true;
    }

    bool load(const char* fileName, std::string& error) override { return player_.loadUndithered(fileName, error); }

    bool play(std::string& error) override
    {
        if (!player_.loaded() || rate_ <= 0) {
            error = "no module loaded or no sound output open";
            return false;
        }
        player_.start();
        written_ = 0;
        marked_ = 0;
        // The whole queue before the first sample sounds: nothing of the song's start is lost.
        topUp(0);
        playing_ = true;
        sounding_ = false;
        return true;
    }

    bool position(std::uint32_t& order, std::string& error) override
    {
        if (playing_) {
            // The worklet starts with the show's first frame, not before the
            // window is made: a slow start would otherwise empty the queue.
            if (!sounding_) {
                pagePlay();
                sounding_ = true;
            }
            const auto played = static_cast<std::uint64_t>(pagePlayed());
            topUp(played);
            order = orderAt(played);
        } else {
            order = 0;
        }
        return !player_.stalled(error);
    }

    bool stop(std::string&) override
    {
        if (!playing_)
            return true;
        playing_ = false;
        // The fade plays out from what is being heard; a page that stopped
        // playing is not waited for long.
        pageFade(static_cast<int>(fadeSeconds * rate_));
        ptc::Clock& clock = ptc::steadyClock();
        const double until = clock.seconds() + 0.3;
        while (pageFaded() == 0 && clock.seconds() < until)
            clock.sleepUntil(clock.seconds() + 0.005);
        pageQuiet();
        return true;
    }

    // The worklet ramps and holds what it has queued: the main thread only says so.
    bool pause(std::string& error) override
    {
        if (!isPlaying(error))
            return false;
        pagePause(rampFrames());
        return true;
    }

    bool resume(std::string& error) override
    {
        if (!isPlaying(error))
            return false;
        pageResume(rampFrames());
        return true;
    }

    // The queue is the old place's: dropped, and filled again from the new.
    bool seek(double seconds, std::string& error) override
    {
        if (!isPlaying(error))
            return false;
        // From the start of the block that holds it, as the song played through
        // would have cut its blocks.
        const std::uint64_t sample = sampleAt(seconds, rate_);
        const std::uint64_t base = sample / blockFrames * blockFrames;
        player_.seek(base, rate_);
        skip_ = static_cast<std::size_t>(sample - base);
        pageFlush(rampFrames());
        written_ = 0;
        marked_ = 0;
        topUp(0);
        return true;
    }

    int rate() const override { return rate_; }

    bool close(std::string& error) override
    {
        stop(error);
        player_.unload();
        return true;
    }

private:
    bool isPlaying(std::string& error) const
    {
        if (!playing_) {
            error = "no module playing";
            return false;
        }
        return true;
    }

    int rampFrames() const { return static_cast<int>(fadeSeconds * rate_); }

    struct Mark {
        std::uint64_t frame = 0; // where a block begins in the song's samples
        std::uint32_t order = 0; // the order playing at its first
    };

    void topUp(std::uint64_t played)
    {
        const auto ahead = static_cast<std::uint64_t>(pageQueueSeconds * rate_);
        const auto refill = static_cast<std::uint64_t>(pageRefillSeconds * rate_);
        if (written_ + refill > played + ahead)
            return;
        while (written_ < played + ahead) {
            mark(marked_++) = Mark{written_, player_.order()};
            std::size_t frames = player_.render(rate_, blockFrames, block_.data());
            if (frames == 0) { // past the end: silence keeps the time line whole
                block_.fill(0);
                frames = blockFrames;
            }
            // After a seek, the first block from the sought sample on.
            const std::size_t from = std::min(std::exchange(skip_, 0), frames);
            pagePush(block_.data() + 2 * from, static_cast<int>(frames - from));
            written_ += frames - from;
        }
        pageSend();
    }

    std::uint32_t orderAt(std::uint64_t played)
    {
        const std::size_t kept = std::min<std::size_t>(marked_, marks_.size());
        for (std::size_t back = 1; back <= kept; ++back)
            if (mark(marked_ - back).frame <= played)
                return mark(marked_ - back).order;
        return kept > 0 ? mark(marked_ - kept).order : 0;
    }

    Mark& mark(std::size_t n) { return marks_[n % marks_.size()]; }

    ModulePlayer player_;
    int rate_ = 0;
    bool playing_ = false;
    bool sounding_ = false;     // the worklet told to play
    std::uint64_t written_ = 0; // frames handed to the page
    std::size_t skip_ = 0;      // frames of the next block before the sample sought
    // The queue's blocks and a few more: a block's order is wanted until it has been heard.
    std::array<Mark, 64> marks_{};
    std::size_t marked_ = 0; // blocks marked since play
    std::array<std::int16_t, 2 * blockFrames> block_{};
};

} // namespace

std::unique_ptr<SoundBackend> makePageSound() { return std::make_unique<PageSound>(); }

} // namespace midas
