// Forced into a copy of the tree plug-in built for one test: its string
// order folds ASCII letters itself instead of calling the host's StrComp,
// the mistake of a plug-in that assumes what the host's text compare does.
// Only calls are redirected; the pointer is still bound as usual.
#ifndef OSK_TESTS_ASCII_STRCOMP_H
#define OSK_TESTS_ASCII_STRCOMP_H

#include "PluginMain.h"

RBInteger AsciiStrComp(REALstring a, REALstring b, RBInteger mode);

#define OskStringComp(a, b, mode) AsciiStrComp(a, b, mode)

#endif  // OSK_TESTS_ASCII_STRCOMP_H
