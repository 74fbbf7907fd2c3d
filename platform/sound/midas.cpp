/*
 * Implements the MIDAS-style calls over a replaceable SoundBackend kept in one function-static
 * State. One module object stands for the loaded song and handle 1 for the one playing, with the
 * loaded and playing flags enforcing the order load, play, status or stop, free. Each backend step
 * goes through run(), which turns a false result into a numbered message in a ring of 16, so
 * MIDASgetLastError returns a running count and MIDASgetErrorMessage reads back one of the last
 * 16. Until selectSoundBackend installs one, a NoSound backend fails every step except close.
 */
#include "platform/sound/midas.h"

#include "platform/sound/sound_backend.h"
#include "platform/system/files.h"

#include <array>

// Only its address serves as the module handle; id is never read here.
struct MidasModule {
    int id;
};

namespace midas {
namespace {

struct State {
    std::unique_ptr<SoundBackend> backend;
    // The one module handed out; load returns its address and the other calls compare against it.
    MidasModule module{1};
    bool loaded = false;
    bool playing = false;
    // Recent messages, so a code stays readable for a while after it was made.
    std::array<std::string, 16> messages;
    // Count of errors recorded, which is also the code of the latest; 0 means none yet.
    int lastError = 0;
};

State& state()
{
    // Built on first use, so any call, in any order, finds it.
    static State s;
    return s;
}

// Before a show selects its sound, every step says so.
class NoSound final : public SoundBackend {
public:
    bool open(std::string& e) override { return none(e); }
    bool load(const char*, std::string& e) override { return none(e); }
    bool play(std::string& e) override { return none(e); }
    bool position(std::uint32_t& order, std::string& e) override
    {
        order = 0;
        return none(e);
    }
    bool stop(std::string& e) override { return none(e); }
    // Close alone succeeds, so shutting down with no sound chosen records no error.
    bool close(std::string&) override { return true; }
    bool pause(std::string& e) override { return none(e); }
    bool resume(std::string& e) override { return none(e); }
    bool seek(double, std::string& e) override { return none(e); }
    int rate() const override { return 0; }

private:
    static bool none(std::string& error)
    {
        error = "no sound output chosen";
        return false;
    }
};

SoundBackend& backend()
{
    State& s = state();
    // Also refills the slot if selectSoundBackend was given null.
    if (!s.backend)
        s.backend = std::make_unique<NoSound>();
    return *s.backend;
}

void recordError(const std::string& message)
{
    State& s = state();
    ++s.lastError;
    // Code n lands in slot n mod 16: code 17 overwrites code 1, so only the last 16 codes keep
    // their text.
    s.messages[static_cast<std::size_t>(s.lastError) % s.messages.size()] = message;
}

// True for the handle of the module playing; else the error is recorded.
bool playing(MIDASmodulePlayHandle handle)
{
    // Handle 1 is the only one MIDASplayModule returns; 0 there means failure.
    if (handle == 1 && state().playing)
        return true;
    recordError("no such module playing");
    return false;
}

template <typename Step> bool run(Step step)
{
    std::string error;
    if (step(error))
        return true;
    // A backend that fails without text still gets a message.
    recordError(error.empty() ? "sound library error" : error);
    return false;
}

} // namespace

// The old backend is destroyed without a close call, and the flags are cleared so the module must
// be loaded again into the new one.
void selectSoundBackend(std::unique_ptr<SoundBackend> replacement)
{
    State& s = state();
    s.backend = std::move(replacement);
    s.loaded = false;
    s.playing = false;
}

} // namespace midas

using midas::backend;
using midas::run;
using midas::state;

// Start-up and configuration need nothing of the backend; the output opens
// when background play starts.
bool MIDASstartup() { return true; }
bool MIDASconfig() { return true; }
bool MIDASinit() { return true; }
// The poll rate is ignored; the backend's output opens here.
bool MIDASstartBackgroundPlay(unsigned) { return run([](std::string& e) { return backend().open(e); }); }

MIDASmodule MIDASloadModule(const char* fileName)
{
    // One module at a time: it must be freed before another load.
    if (state().loaded) {
        midas::recordError("a module is already loaded");
        return nullptr;
    }
    const std::string path = os::dataFile(fileName);
    if (!run([&path](std::string& e) { return backend().load(path.c_str(), e); }))
        return nullptr;
    state().loaded = true;
    return &state().module;
}

MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, int)
{
    // Playing needs this file's own module and a load still in force.
    if (module != &state().module || !state().loaded) {
        midas::recordError("no such module to play");
        return 0;
    }
    if (!run([](std::string& e) { return backend().play(e); }))
        return 0;
    state().playing = true;
    return 1;
}

bool MIDASgetPlayStatus(MIDASmodulePlayHandle handle, MIDASplayStatus* status)
{
    if (status == nullptr) {
        midas::recordError("no such module playing");
        return false;
    }
    if (!midas::playing(handle))
        return false;
    *status = MIDASplayStatus{};
    // Only position is filled in; the other fields stay zero.
    return run([status](std::string& e) { return backend().position(status->position, e); });
}

bool MIDASstopModule(MIDASmodulePlayHandle handle)
{
    if (!midas::playing(handle))
        return false;
    // Cleared before the backend stops, so even a failed stop ends the handle.
    state().playing = false;
    return run([](std::string& e) { return backend().stop(e); });
}

bool MIDASfreeModule(MIDASmodule module)
{
    if (module != &state().module || !state().loaded) {
        midas::recordError("no such module loaded");
        return false;
    }
    // Only the flag is cleared; the backend is not called, and a new load is allowed.
    state().loaded = false;
    return true;
}

bool MIDASstopBackgroundPlay() { return true; }

bool MIDASclose()
{
    state().loaded = false;
    state().playing = false;
    // The flags are cleared even if the backend's close fails.
    return run([](std::string& e) { return backend().close(e); });
}

namespace midas {
namespace {
template <typename Step> bool whilePlaying(MIDASmodulePlayHandle handle, Step step)
{
    // The step runs only for the playing handle; otherwise playing() records the error.
    return playing(handle) && run(step);
}
} // namespace

bool pauseMusic(MIDASmodulePlayHandle handle)
{
    return whilePlaying(handle, [](std::string& e) { return backend().pause(e); });
}

bool resumeMusic(MIDASmodulePlayHandle handle)
{
    return whilePlaying(handle, [](std::string& e) { return backend().resume(e); });
}

bool seekMusic(MIDASmodulePlayHandle handle, double seconds)
{
    return whilePlaying(handle, [seconds](std::string& e) { return backend().seek(seconds, e); });
}

// Whatever the backend reports; NoSound gives 0.
int musicRate() { return backend().rate(); }
} // namespace midas

int MIDASgetLastError() { return state().lastError; }

const char* MIDASgetErrorMessage(int errorCode)
{
    midas::State& s = state();
    // Known codes run from 1 to lastError and no more than 15 behind it: with lastError 20, codes
    // 5 to 20 have text and 4 gives unknown error.
    if (errorCode <= 0 || errorCode > s.lastError || s.lastError - errorCode >= static_cast<int>(s.messages.size()))
        return errorCode == 0 ? "no error" : "unknown error";
    // The text stays as it is until 16 more errors reuse its slot.
    return s.messages[static_cast<std::size_t>(errorCode) % s.messages.size()].c_str();
}
