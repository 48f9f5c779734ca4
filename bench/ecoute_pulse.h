#pragma once

#include <functional>

// Once the event loop has run at rest for a while, as a desk does before its
// first sound, calls `demande_son`, which asks for one sound. When the first
// samples have been handed to PulseAudio, prints the milliseconds since that
// call and ends the process.
void demande_son_au_repos(std::function<void()> demande_son);
