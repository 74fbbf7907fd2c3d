/*
 * Shared plumbing for the effects: bindFrameBuffer points pixels at the locked surface, or at a
 * private scratch frame when locking throws, and escapePressed reads at most one waiting key.
 */
#include "render/effect.h"

#include "platform/console/error.h"
#include "platform/console/key.h"

#include <cstring>

Effect::Effect() : scratchFrame_(std::make_unique<std::uint8_t[]>(frameBytes)) {}

Effect::~Effect() = default;

void Effect::setupPalette()
{
    palette.lock();
    palette.unlock();
}

void Effect::renderFrame() {}

void Effect::setName(const char* effectName)
{
    // Longer names are cut at 19 characters; the last byte is always set, so name stays
    // terminated.
    std::strncpy(name, effectName, sizeof name - 1);
    name[sizeof name - 1] = '\0';
}

void Effect::bindFrameBuffer(ptc::Surface& boundSurface)
{
    try {
        surface = &boundSurface;
        width = boundSurface.width();
        height = boundSurface.height();
        pixels = static_cast<std::uint8_t*>(boundSurface.lock());
    } catch (const ptc::DynamicError& failure) {
        failure.error().report();
        pixels = scratchFrame_.get();
    }
}

bool Effect::escapePressed(ptc::Console& console)
{
    ptc::Key key(0);
    if (console.key())
        key = console.read();
    return key.code() == ptc::Key::escape;
}
