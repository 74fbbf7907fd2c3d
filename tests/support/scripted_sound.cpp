/*
 * Logs every step by name, and fails those listed in failing with failureMessage.
 */
#include "scripted_sound.h"

namespace midas {

bool ScriptedSound::step(const char* name, std::string& error)
{
    calls.emplace_back(name);
    if (failing.count(name) == 0)
        return true;
    error = failureMessage;
    return false;
}

} // namespace midas
