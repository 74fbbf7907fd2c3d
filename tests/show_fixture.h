#pragma once
// Runs the show on the headless display and virtual clock with a scripted
// sound backend.
#include "driver/show.h"
#include "support/headless.h"
#include "support/scripted_sound.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

class ShowTest : public testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        auto scripted = std::make_unique<midas::ScriptedSound>();
        sound = scripted.get();
        prepared_ = std::move(scripted);
    }

    void TearDown() override
    {
        midas::selectSoundBackend(nullptr);
        headless::reset();
    }

    // Song position as a function of the number of frames shown so far.
    void positionByFrame(std::function<std::uint32_t(long)> script)
    {
        sound->positionScript = [script] { return script(headless::control().updates); };
    }

    int run(bool windowed = true, std::span<const Stage> stages = showTable)
    {
        const ShowPlatform platform = headless::platform([this] { return std::move(prepared_); });
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = runShow(ShowOptions{windowed}, platform, stages);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return code;
    }

    long frames() const { return headless::control().updates; }

    midas::ScriptedSound* sound = nullptr;
    std::string out;
    std::string err;

private:
    std::unique_ptr<midas::SoundBackend> prepared_;
};
