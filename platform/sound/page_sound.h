#pragma once
// The live sound in a browser: the module rendered here, in blocks, and handed
// to the page's sound worklet, which plays them off the page's main thread.
#include "platform/sound/sound_backend.h"

#include <memory>

namespace midas {

// How far ahead of what is heard the music is rendered: a main thread held up
// for less than this less the refill (a busy page, a slow frame) is not heard.
// It is refilled once it has fallen a refill short, in one message to the
// worklet: each message costs the page's main thread.
inline constexpr double pageQueueSeconds = 0.5;
inline constexpr double pageRefillSeconds = 0.1;

std::unique_ptr<SoundBackend> makePageSound();

} // namespace midas
