// What the suite writes to a terminal whose character set is not UTF-8: its messages, its help and
// its list of programs in that set, the Croatian letters it lacks spelled without their marks. The
// files it writes stay UTF-8.
#pragma once

#include <string>
#include <string_view>

// The text of `utf8` in `charset` (as nl_langinfo gives it: "ANSI_X3.4-1968", "ISO-8859-2"): each
// character the set has as itself, č ć đ š ž and their capitals that it lacks as c c dj s z, any
// other as '?'.
std::string inCharset(std::string_view utf8, const std::string& charset);

// Standard output and standard error from here on in the terminal's character set (the locale's,
// from the environment), when it is not UTF-8; nothing changes when it is.
void useTerminalCharset();
