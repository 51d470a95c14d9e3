// The letter conversion: the 7-bit Croatian letter code (YUSCII) into code page 852, and the
// apostrophe into a comma.
#pragma once

#include <string>
#include <string_view>

std::string convertLetters(std::string_view text);
