// Forced into a copy of the tokenizer plug-in built for one test: its
// delimiter search compares bytes itself instead of calling the host's InStr,
// the mistake of a plug-in that assumes byte equality where the host decides.
// Only calls are redirected; the pointer is still bound as usual.
#ifndef OSK_TESTS_BYTEWISE_INSTR_H
#define OSK_TESTS_BYTEWISE_INSTR_H

#include "PluginMain.h"

RBInteger BytewiseInStr(RBInteger start, REALstring source, REALstring find);

#define OskInStr(start, source, find) BytewiseInStr(start, source, find)

#endif  // OSK_TESTS_BYTEWISE_INSTR_H
