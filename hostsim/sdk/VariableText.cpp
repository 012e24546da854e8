/*
 * Parses and formats the text of settings variables with std::from_chars and std::to_chars, which
 * ignore the locale. readFloat is the base of the readers: readBool compares its result with 0,
 * and readColor calls it for each component it finds. Text without a number gives 0 and no error.
 * In the other direction, colorText is built from floatText.
 */
#include "VariableText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace hostsim {

namespace {

std::string_view withoutLeadingSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// std::from_chars leaves the value alone when the number is out of a float's range; the number
// then stands for an infinity or a zero of its sign.
float outOfRange(std::string_view number) {
    double wide = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), wide);
    bool huge = false;
    if (error == std::errc()) {
        // A double holds what a float could not, so its size tells the end: 1e39 becomes infinity
        // and 1e-60 becomes zero.
        huge = std::fabs(wide) >= 1;
    } else {
        // Out of a double's range too: the exponent's sign tells which end.
        const std::size_t exponent = number.find_first_of("eE");
        huge = exponent == std::string_view::npos || exponent + 1 >= number.size() ||
               number[exponent + 1] != '-';
    }
    const float magnitude = huge ? std::numeric_limits<float>::infinity() : 0.0f;
    return number.front() == '-' ? -magnitude : magnitude;
}

} // namespace

float readFloat(std::string_view text) {
    std::string_view number = withoutLeadingSpaces(text);
    // std::from_chars takes a minus sign but no plus sign.
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);
        // Without this test "+-5" would read as -5 once the plus sign is gone.
        if (!number.empty() && number.front() == '-') {
            return 0;
        }
    }
    float value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // The end pointer marks where the number stops, so of "1e39 x" outOfRange gets only
        // "1e39".
        return outOfRange(number.substr(0, static_cast<std::size_t>(end - number.data())));
    }
    return error == std::errc() ? value : 0;
}

bool readBool(std::string_view text) {
    return readFloat(text) != 0;
}

LinearColor readColor(std::string_view text) {
    std::string_view inside = withoutLeadingSpaces(text);
    if (!inside.empty() && inside.front() == '(') {
        inside.remove_prefix(1);
    }
    const std::size_t close = inside.find(')');
    if (close != std::string_view::npos) {
        inside = inside.substr(0, close);
    }
    // These defaults stand for the components the text lacks: "(1, 0.5)" gives 1, 0.5, 0, 1.
    std::array<float, 4> components = {0, 0, 0, 1};
    for (float& component : components) {
        if (inside.empty()) {
            break;
        }
        const std::size_t comma = inside.find(',');
        component = readFloat(inside.substr(0, comma));
        inside = comma == std::string_view::npos ? std::string_view() : inside.substr(comma + 1);
    }
    return {components[0], components[1], components[2], components[3]};
}

std::string floatText(float value) {
    // The shortest form of a float, sign and exponent included, fits well within 32 characters, so
    // the result needs no error check.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string intText(int value) {
    std::array<char, 16> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string colorText(const LinearColor& value) {
    return "(" + floatText(value.R) + ", " + floatText(value.G) + ", " + floatText(value.B) + ", " +
           floatText(value.A) + ")";
}

std::string configLine(std::string_view name, std::string_view text) {
    return std::string(name) + " \"" + std::string(text) + "\"";
}

} // namespace hostsim
