#pragma once
// Numbers read from text that a person typed: the tools' command lines and the capture
// engine's list of times (invite-capture's --at, the page's #capture=). The C++ standard
// library only, so that the show and every tool can take it.
#include <string>

// Decimal numbers, the whole text and nothing else; false for anything else, infinities and
// NaN included.
bool parseNumber(const std::string& text, double* value);
bool parseWhole(const std::string& text, long* value);
