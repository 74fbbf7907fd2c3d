/*
 * Opens extended-module files with libopenmpt and reports either their order timing or their
 * rendered sound. Each public function opens its own module through open(), so the calls share no
 * state and may run in any order. analyseModule moves to row 0 of each order to read its start
 * time. renderModule renders float stereo until the song ends. renderModuleStart renders a fixed
 * number of 16-bit frames, in blocks of a size the caller chooses.
 */
#include "support/module_analysis.h"

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace midas {

namespace {

// Reads the whole file into memory, then builds the module from those bytes; if either step fails,
// it sets error to a message naming path and returns null instead of throwing.
std::unique_ptr<openmpt::module_ext> open(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return nullptr;
    }
    const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        // libopenmpt writes its log here, and the log is dropped when the function returns.
        std::ostringstream log;
        return std::make_unique<openmpt::module_ext>(data, log);
    } catch (const std::exception&) {
        error = path + ": not a module that can be played";
        return nullptr;
    }
}

} // namespace

bool analyseModule(const std::string& path, ModuleTiming& timing, std::string& error)
{
    const auto module = open(path, error);
    if (!module)
        return false;
    timing.orders = module->get_num_orders();
    timing.duration = module->get_duration_seconds();
    timing.orderStart.clear();
    for (int order = 0; order < timing.orders; ++order)
        timing.orderStart.push_back(module->set_position_order_row(order, 0));
    return true;
}

bool renderModule(const std::string& path, int sampleRate, std::vector<float>& stereo, std::string& error, int solo,
                  int passes)
{
    const auto module = open(path, error);
    if (!module)
        return false;
    // In libopenmpt a repeat count of n plays the song n + 1 times, so passes 1 plays it once.
    module->set_repeat_count(passes - 1);
    if (solo >= 0) {
        auto* interactive =
            static_cast<openmpt::ext::interactive*>(module->get_interface(openmpt::ext::interactive_id));
        for (int channel = 0; channel < module->get_num_channels(); ++channel)
            interactive->set_channel_mute_status(channel, channel != solo);
    }
    stereo.clear();
    std::vector<float> block(2 * 4096);
    for (;;) {
        // Returns 0 once the last pass ends; each full block holds 4096 frames of two floats.
        const std::size_t frames = module->read_interleaved_stereo(sampleRate, 4096, block.data());
        if (frames == 0)
            break;
        stereo.insert(stereo.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * frames));
    }
    return true;
}

bool renderModuleStart(const std::string& path, int sampleRate, std::size_t frames, std::size_t block,
                       std::vector<std::int16_t>& stereo, std::string& error)
{
    const auto module = open(path, error);
    if (!module)
        return false;
    // A repeat count of -1 loops forever, so the loop stops only at frames.
    module->set_repeat_count(-1);
    module->ctl_set_integer("dither", 0);
    stereo.assign(2 * (frames + block), 0);
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t got = module->read_interleaved_stereo(sampleRate, block, stereo.data() + 2 * done);
        if (got == 0)
            break;
        done += got;
    }
    stereo.resize(2 * frames);
    return true;
}

} // namespace midas
