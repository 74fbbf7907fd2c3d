#pragma once
// Runs the show on the headless console with a scripted sound backend.
#include "driver/show.h"
#include "platform/ptc_backend.h"
#include "platform/scripted_sound.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

class ShowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ptc::selectBackend(ptc::Backend::headless);
        ptc::headless::reset();
        auto scripted = std::make_unique<midas::ScriptedSound>();
        sound = scripted.get();
        midas::selectSoundBackend(std::move(scripted));
    }

    void TearDown() override
    {
        midas::selectSoundBackend(nullptr);
        ptc::headless::reset();
    }

    // Song position as a function of the number of frames shown so far.
    void positionByFrame(std::function<std::uint32_t(long)> script)
    {
        sound->positionScript = [script] { return script(ptc::headless::control().updates); };
    }

    int run(bool windowed = true)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = runShow(ShowOptions{windowed});
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return code;
    }

    long frames() const { return ptc::headless::control().updates; }

    midas::ScriptedSound* sound = nullptr;
    std::string out;
    std::string err;
};
