#pragma once

struct ShowOptions {
    bool windowed = false;
};

// Plays the whole show; returns the process exit code.
int runShow(const ShowOptions& options);
