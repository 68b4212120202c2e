// Parses a program of the subset of the host language that `oskhost run`
// executes; the grammar is written at the top of Parser.cpp.
#ifndef OSKHOST_BASIC_PARSER_H
#define OSKHOST_BASIC_PARSER_H

#include <string>

#include "Syntax.h"

namespace oskhost::basic {

// Throws SyntaxError with the position and what was expected there.
Program Parse(const std::string& source, const std::string& file);

}  // namespace oskhost::basic

#endif  // OSKHOST_BASIC_PARSER_H
