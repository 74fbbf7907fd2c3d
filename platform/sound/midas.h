#pragma once
// Our sound layer: the calls the driver makes to play the music module, with
// truth-value results and a last-error message.
#include <cstdint>

struct MidasModule;
using MIDASmodule = MidasModule*;
using MIDASmodulePlayHandle = unsigned;

struct MIDASplayStatus {
    std::uint32_t position; // order position of the music being heard
    std::uint32_t pattern;
    std::uint32_t row;
    int syncInfo;
    std::uint32_t songLoopCount;
};

bool MIDASstartup();
bool MIDASconfig();
bool MIDASinit();
bool MIDASstartBackgroundPlay(unsigned pollRate);
MIDASmodule MIDASloadModule(const char* fileName);
MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, int loopSong);
bool MIDASgetPlayStatus(MIDASmodulePlayHandle handle, MIDASplayStatus* status);
bool MIDASstopModule(MIDASmodulePlayHandle handle);
bool MIDASfreeModule(MIDASmodule module);
bool MIDASstopBackgroundPlay();
bool MIDASclose();
int MIDASgetLastError();
const char* MIDASgetErrorMessage(int errorCode);

// Beyond those, the viewer's controls on the module playing: pause and
// resume (with a short ramp, resuming from the very sample where it paused),
// and a seek to any time of the song; the rate its samples are played at.
// False, with the last error set, when they cannot be done.
namespace midas {
bool pauseMusic(MIDASmodulePlayHandle handle);
bool resumeMusic(MIDASmodulePlayHandle handle);
bool seekMusic(MIDASmodulePlayHandle handle, double seconds);
int musicRate();
} // namespace midas
