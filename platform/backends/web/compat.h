// Included before every source of the web build: what the C++20 library that Debian's emscripten
// ships lacks, in the standard's (and glibc's) own names, so that the core builds unchanged. std::from_chars
// here reads the decimal form the core passes ("-123.45e-6") with strtod in the C locale, which
// gives the same nearest value and the same range errors.
#pragma once

#ifdef __cplusplus
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

namespace std {

#ifndef __cpp_lib_bit_cast
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
To bit_cast(const From& from) noexcept {
    To to;
    memcpy(&to, &from, sizeof to);
    return to;
}
#endif

namespace web_compat {
template <class T>
from_chars_result decimalFromChars(const char* first, const char* last, T& value) {
    const string text(first, last);
    char* end = nullptr;
    errno = 0;
    const T read = sizeof(T) == sizeof(float) ? strtof(text.c_str(), &end) : strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    from_chars_result result{first + (end - text.c_str()), errc()};
    if (errno == ERANGE) result.ec = errc::result_out_of_range;
    else value = read;
    return result;
}
}  // namespace web_compat

inline from_chars_result from_chars(const char* first, const char* last, float& value) {
    return web_compat::decimalFromChars(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    return web_compat::decimalFromChars(first, last, value);
}

}  // namespace std

// The page gets no signals; a signal's number names it.
inline const char* sigabbrev_np(int) { return nullptr; }
#endif
