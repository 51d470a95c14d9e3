// Number forms of single-precision values as the console prints them, rounding, the parsing of
// typed numbers, and the random number generator.
#include "platform/text/numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/machine.h"

namespace {

constexpr int kSignificantDigits = 7;
// Small values stay in fixed form while they have at most this many zeros after the point.
constexpr int kMaxLeadingZeros = 5;

// The sign position and the digits of a value, without the trailing blank.
std::string plainDigits(float value) {
    if (std::isnan(value)) return " NAN";
    std::string sign = std::signbit(value) && value != 0 ? "-" : " ";
    if (std::isinf(value)) return sign + "INF";
    if (value == 0) return " 0";

    // The float's exact value rounded to 7 significant digits: "d.dddddde±x".
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*e", kSignificantDigits - 1, std::fabs(static_cast<double>(value)));
    std::string digits;
    const char* p = buffer;
    for (; *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    int exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int count = static_cast<int>(digits.size());

    std::string text;
    if (exponent >= 0 && exponent < kSignificantDigits) {
        // Whole part of at most 7 digits.
        const int whole = exponent + 1;
        if (count <= whole) {
            text = digits + std::string(whole - count, '0');
        } else {
            text = digits.substr(0, whole) + "." + digits.substr(whole);
        }
    } else if (exponent < 0 && -exponent - 1 <= kMaxLeadingZeros &&
               -exponent - 1 + count <= kSignificantDigits) {
        text = "." + std::string(-exponent - 1, '0') + digits;
    } else {
        text = digits.substr(0, 1);
        if (count > 1) text += "." + digits.substr(1);
        char tail[16];
        std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        text += tail;
    }
    return sign + text;
}

// Whether a number in from_chars form ("-123.45e-6") lies below 1 in magnitude, judged from the
// place of its first nonzero digit and its exponent, without converting it.
bool tinyNumber(std::string_view normal) {
    long place = 0;  // the power of ten of the first nonzero digit, plus one
    bool seenPoint = false, seenNonzero = false;
    std::size_t i = 0;
    for (; i < normal.size() && normal[i] != 'e'; ++i) {
        const char c = normal[i];
        if (c == '.') {
            seenPoint = true;
        } else if (c >= '0' && c <= '9') {
            if (!seenNonzero && c != '0') seenNonzero = true;
            if (seenNonzero && !seenPoint) ++place;
            if (!seenNonzero && seenPoint) --place;
        }
    }
    if (!seenNonzero) return true;
    long exponent = 0;
    if (i < normal.size()) {
        bool negative = false;
        for (++i; i < normal.size(); ++i) {
            if (normal[i] == '-') negative = true;
            else exponent = std::min(exponent * 10 + (normal[i] - '0'), 1000000L);
        }
        if (negative) exponent = -exponent;
    }
    return place + exponent <= 0;
}

}  // namespace

std::string plainNumber(float value) { return plainDigits(value) + " "; }

std::string numberToText(float value) { return plainDigits(value); }

std::string formatNumber(std::string_view format, float value) {
    const std::size_t first = format.find('#');
    if (first == std::string_view::npos) return std::string(format) + plainNumber(value);
    std::size_t last = first;
    while (last < format.size() && format[last] == '#') ++last;
    const std::size_t places = last - first;

    // Formatted print rounds halves away from zero.
    std::string whole;
    if (!std::isfinite(value)) {
        whole = numberToText(value).substr(1);
        if (std::signbit(value) && !std::isnan(value)) whole = "-" + whole;
    } else {
        double rounded = std::round(static_cast<double>(value));
        if (rounded == 0) rounded = 0;  // no "-0"
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.0f", rounded);
        whole = buffer;
    }
    std::string field = whole.size() <= places ? std::string(places - whole.size(), ' ') + whole : "%" + whole;
    return std::string(format.substr(0, first)) + field + std::string(format.substr(last));
}

// The smallest magnitude that rounds to infinity as a single: halfway between the largest single
// and 2^128 (the tie goes to the even neighbour, which is the infinity).
constexpr double kSingleOverflow = 0x1.ffffffp+127;

float toSingle(double value) {
    if (std::isnan(value) || std::fabs(value) >= kSingleOverflow) throw RuntimeError("Overflow");
    return static_cast<float>(value);
}

double quotient(double a, double b) {
    if (b == 0) throw RuntimeError("Division by zero");
    return a / b;
}

double roundHalfEven(double value) {
    // Most values are whole already (pixel coordinates of whole numbers): they pass at once, without
    // the floor that is a library call on the common processors.
    constexpr double kWholeRange = 9007199254740992.0;  // 2^53: every double beyond is whole
    if (std::fabs(value) < kWholeRange) {
        const auto whole = static_cast<int64_t>(value);
        if (static_cast<double>(whole) == value) return value;
    }
    if (!std::isfinite(value)) return value;
    const double below = std::floor(value);
    const double rest = value - below;
    if (rest > 0.5) return below + 1;
    if (rest < 0.5) return below;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

bool parseNumber(std::string_view text, float& value) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, end = text.size();
    while (i < end && isBlank(text[i])) ++i;
    while (end > i && isBlank(text[end - 1])) --end;
    if (i == end) {
        value = 0;
        return true;
    }

    // The number in the form from_chars takes: an optional minus, digits, point, "e" exponent.
    std::string normal;
    if (text[i] == '+' || text[i] == '-') {
        if (text[i] == '-') normal += '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < end && isDigit(text[i])) normal += text[i++], ++mantissaDigits;
    if (i < end && text[i] == '.') {
        normal += text[i++];
        while (i < end && isDigit(text[i])) normal += text[i++], ++mantissaDigits;
    }
    if (mantissaDigits == 0) return false;
    if (i < end && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        normal += 'e';
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-')) {
            if (text[i] == '-') normal += '-';
            ++i;
        }
        int exponentDigits = 0;
        while (i < end && isDigit(text[i])) normal += text[i++], ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    if (i != end) return false;

    double parsed = 0;
    const auto [ptr, error] = std::from_chars(normal.data(), normal.data() + normal.size(), parsed);
    if (ptr != normal.data() + normal.size()) return false;
    if (error == std::errc::result_out_of_range) {
        // Out of range is an overflow or an underflow; a tiny value is taken as 0.
        if (!tinyNumber(normal)) return false;
        parsed = 0;
    } else if (error != std::errc()) {
        return false;
    }
    if (std::fabs(parsed) > std::numeric_limits<float>::max()) return false;
    const float single = static_cast<float>(parsed);
    if (std::isinf(single)) return false;
    value = single;
    return true;
}

// A linear congruential generator modulo 2^32; the top 24 bits of the state give the value.
namespace {
constexpr uint32_t kMultiplier = 1664525u;
constexpr uint32_t kIncrement = 1013904223u;
constexpr uint32_t kStartState = 0x50000;

uint32_t mixBits(uint64_t bits) {
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdull;
    bits ^= bits >> 33;
    bits *= 0xc4ceb9fe1a85ec53ull;
    bits ^= bits >> 33;
    return static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32);
}
}  // namespace

void RandomGenerator::reseed(double seed) {
    if (seed == 0) seed = 0;  // -0 and 0 are one seed
    state_ = (state_ ^ mixBits(std::bit_cast<uint64_t>(seed))) * kMultiplier + kIncrement;
}

float RandomGenerator::next() {
    state_ = state_ * kMultiplier + kIncrement;
    return static_cast<float>(state_ >> 8) * (1.0f / 16777216.0f);
}

void RandomGenerator::reset() { state_ = kStartState; }
