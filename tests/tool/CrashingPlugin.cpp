// A test-only plug-in that dies while registering, as a faulty plug-in might:
// oskhost must name it and the signal, and go on with the others.
#include <csignal>

#include "PluginMain.h"

void PluginEntry(void) { std::raise(SIGSEGV); }
