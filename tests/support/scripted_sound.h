#pragma once
#include "platform/sound/sound_backend.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace midas {

// A sound backend with no device, for tests: the song position comes from a
// script, chosen steps fail on request, and every call is logged.
class ScriptedSound final : public SoundBackend {
public:
    // Step names: open load play position stop close pause resume seek.
    std::set<std::string> failing;
    std::string failureMessage = "scripted failure";
    std::function<std::uint32_t()> positionScript = [] { return 0u; };
    std::vector<std::string> calls;
    std::string loadedName;

    bool open(std::string& error) override { return step("open", error); }
    bool load(const char* fileName, std::string& error) override
    {
        loadedName = fileName;
        return step("load", error);
    }
    bool play(std::string& error) override { return step("play", error); }
    bool position(std::uint32_t& order, std::string& error) override
    {
        order = positionScript(); // read every frame: not logged
        if (failing.count("position") == 0)
            return true;
        error = failureMessage;
        return false;
    }
    bool stop(std::string& error) override { return step("stop", error); }
    bool close(std::string& error) override { return step("close", error); }
    bool pause(std::string& error) override { return step("pause", error); }
    bool resume(std::string& error) override { return step("resume", error); }
    bool seek(double, std::string& error) override { return step("seek", error); }
    int rate() const override { return 48000; }

private:
    bool step(const char* name, std::string& error);
};

} // namespace midas
