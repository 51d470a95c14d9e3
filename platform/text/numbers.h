// Number forms of single-precision values, rounding and the random number generator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The plain printed form: a blank or a minus sign, at most 7 significant digits without a zero
// before the decimal point, and a trailing blank (" .5 ", "-.001 ", " 1.234568E+07 ").
std::string plainNumber(float value);
// The plain form without the trailing blank (" .5", "-.001").
std::string numberToText(float value);
// A "#" format: the value rounded to a whole number, right-aligned in as many places as the format
// has "#" signs; a value too wide is printed whole behind a "%".
std::string formatNumber(std::string_view format, float value);
// A result stored as a single-precision value, rounded to the nearest. A value beyond the single
// range (about 3.4E+38: one that would round to infinity) or not a number is the run time's
// "Overflow" error; values read from a file are taken as they are and never pass through here.
float toSingle(double value);
// a / b; a divisor of 0 is the run time's "Division by zero" error.
double quotient(double a, double b);
// Rounds to the nearest whole number, halves to the even neighbour.
double roundHalfEven(double value);
// Parses a number as a prompted read accepts it ("12", "-.5", "1E3", "&H1F" is not taken); false if
// the text is not a number. Blanks around it are allowed; an empty text is 0.
bool parseNumber(std::string_view text, float& value);

// The random number generator: uniform values in [0, 1) from a running state that a reseed mixes
// into rather than replaces.
class RandomGenerator {
public:
    void reseed(double seed);
    float next();
    void reset();

private:
    uint32_t state_ = 0x50000;
};
