/*
 * Turns a field's or a command-line text into a typed parameter value and checks it against the
 * parameter's inclusive range, returning the message to show rather than failing silently.
 * ReadParamField picks the parser by type: integers and bytes go through ParseInteger after blanks
 * are trimmed, floats must pass IsDecimalNumber before strtod converts them, and check boxes take
 * any text but blank or "0" as true. ReadParamValue and ParseIntValue refuse text longer than a
 * field before reading it. ParamValues keeps one value per parameter spec, starting from the
 * defaults, and finds names by a linear search of the spec list it points to.
 */
#include "document/commands/parameters.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "core/message_texts.h"
#include "core/messages.h"

namespace {

// The field parsers cut to this many characters before trimming: "45", 29 blanks and "x" (32
// characters) keeps "45" and 29 blanks, which trims to "45" and reads as 45.
constexpr std::size_t kFieldChars = kParamFieldChars;

std::string_view TrimBlanks(std::string_view text)
{
    // Only space and tab are blanks; a newline or any other character stays and makes the number
    // unreadable.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Optional sign, then digits only; the magnitude in 64 bits (saturating).
struct ParsedInteger {
    bool negative = false;
    bool hadSign = false;
    unsigned long long magnitude = 0;
};

std::optional<ParsedInteger> ParseInteger(std::string_view text)
{
    ParsedInteger result;
    // A lone sign leaves nothing, and the empty check below refuses it just as it refuses an empty
    // field.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        result.hadSign = true;
        result.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    for (char c : text) {
        if (!IsDigit(c))
            return std::nullopt;
        // Growth stops once the magnitude reaches 2^40, which is already past both the int and
        // byte limits, so a long digit string cannot overflow 64 bits and is still refused by the
        // callers' range checks; later characters are still checked to be digits.
        if (result.magnitude < (1ull << 40))
            result.magnitude = result.magnitude * 10 + static_cast<unsigned>(c - '0');
    }
    return result;
}

// A decimal number: optional sign, digits with an optional fraction (at least one
// digit in all), optional exponent. No hexadecimal, no "inf" or "nan".
bool IsDecimalNumber(std::string_view text)
{
    // Digits before and after the point count together, so "5", "5." and ".5" pass, while "." and
    // "-" do not.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    // An exponent needs at least one digit: "1e5" passes, "1e" and "1e+" fail.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    // Anything left over, such as a second point or a trailing letter, fails the whole text.
    return i == text.size();
}

std::string FormatG6(double value)
{
    char buffer[64];
    // At most six significant digits: 0.1f prints as "0.1" and 1234567 as "1.23457e+06".
    std::snprintf(buffer, sizeof buffer, "%.*g", 6, value);
    return buffer;
}

std::string FormatLimit(ParamType type, double value)
{
    if (type == ParamType::Float)
        return FormatG6(static_cast<float>(value));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    return buffer;
}

std::string RangeMessage(const ParamSpec& spec)
{
    // Both limits are dereferenced; ReadParamField only calls this when both are set.
    const std::string low = FormatLimit(spec.type, *spec.minimum);
    const std::string high = FormatLimit(spec.type, *spec.maximum);
    return FillMessage(spec.type == ParamType::Float ? msg::kEnterNumberBetween : msg::kEnterIntegerBetween, {low, high});
}

// What a field says when its text cannot be read as its type at all.
std::string UnreadableMessage(ParamType type)
{
    switch (type) {
    case ParamType::Int:
        return msg::kEnterInteger;
    case ParamType::Byte:
        return msg::kEnterByte;
    case ParamType::Float:
        return msg::kEnterNumber;
    // A check box can always be read, so it has no such message and gets an empty string.
    case ParamType::Bool:
        break;
    }
    return {};
}

}  // namespace

std::optional<int> ParseIntField(std::string_view text)
{
    const auto parsed = ParseInteger(TrimBlanks(text.substr(0, kFieldChars)));
    if (!parsed)
        return std::nullopt;
    // The negation happens in long long, so "-2147483648" yields INT_MIN, while "2147483648"
    // exceeds int and is refused.
    const long long value = parsed->negative ? -static_cast<long long>(parsed->magnitude)
                                             : static_cast<long long>(parsed->magnitude);
    // A value the type cannot hold is not silently wrapped into another one.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<std::uint8_t> ParseByteField(std::string_view text)
{
    const auto parsed = ParseInteger(TrimBlanks(text.substr(0, kFieldChars)));
    // The sign is refused even on zero: "-0" is unreadable as a byte, while "+7" reads as 7.
    if (!parsed || parsed->negative || parsed->magnitude > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(parsed->magnitude);
}

std::optional<float> ParseFloatField(std::string_view text)
{
    std::string_view number = TrimBlanks(text.substr(0, kFieldChars));
    if (!IsDecimalNumber(number))
        return std::nullopt;
    // strtod needs a terminated string, which a string_view does not guarantee, hence the copy;
    // errno is cleared so a stale ERANGE is not mistaken for this call's.
    const std::string copy(number);
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // Numbers beyond the float range would become infinities: refuse them rather
    // than pass an infinite weight to an operation.
    if (errno == ERANGE && std::fabs(value) > 1.0)
        return std::nullopt;
    const float stored = static_cast<float>(value);
    // A value that fits a double but not a float, such as 1e39, turns infinite in this cast and is
    // refused here.
    if (!std::isfinite(stored))
        return std::nullopt;
    return stored;
}

std::string FormatParamValue(const ParamValue& value)
{
    char buffer[64];
    if (const int* i = std::get_if<int>(&value)) {
        std::snprintf(buffer, sizeof buffer, "%d", *i);
    } else if (const std::uint8_t* b = std::get_if<std::uint8_t>(&value)) {
        // The byte is widened so "%u" prints it as a number.
        std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(*b));
    } else if (const float* f = std::get_if<float>(&value)) {
        return FormatG6(*f);
    } else {
        // The only alternative left is bool.
        return std::get<bool>(value) ? "1" : "0";
    }
    return buffer;
}

std::optional<std::string> ReadParamValue(const ParamSpec& spec, std::string_view text, ParamValue& out)
{
    // Check boxes are exempt, so a long check-box text is still read; a 32-character integer text
    // is refused with the integer message.
    if (text.size() > kFieldChars && spec.type != ParamType::Bool)
        return UnreadableMessage(spec.type);
    return ReadParamField(spec, text, out);
}

std::optional<int> ParseIntValue(std::string_view text)
{
    return text.size() <= kFieldChars ? ParseIntField(text) : std::nullopt;
}

std::optional<std::string> ReadParamField(const ParamSpec& spec, std::string_view text, ParamValue& out)
{
    // The read value is kept as a double so one range check serves Int, Byte and Float.
    double numeric = 0.0;
    switch (spec.type) {
    case ParamType::Int: {
        const auto value = ParseIntField(text);
        if (!value)
            return UnreadableMessage(spec.type);
        out = *value;
        numeric = *value;
        break;
    }
    case ParamType::Byte: {
        const auto value = ParseByteField(text);
        if (!value)
            return UnreadableMessage(spec.type);
        out = *value;
        numeric = *value;
        break;
    }
    case ParamType::Float: {
        const auto value = ParseFloatField(text);
        if (!value)
            return UnreadableMessage(spec.type);
        out = *value;
        numeric = *value;
        break;
    }
    case ParamType::Bool: {
        const std::string_view trimmed = TrimBlanks(text);
        // Returns before any range check; every other text, "false" and "no" included, reads as
        // true.
        out = !(trimmed.empty() || trimmed == "0");
        return std::nullopt;
    }
    }
    // A range applies only when both limits are set; a lone minimum or maximum is ignored.
    if (spec.minimum && spec.maximum) {
        // Float limits compare as floats, as the dialog's float members do.
        const double low = spec.type == ParamType::Float ? static_cast<float>(*spec.minimum) : *spec.minimum;
        const double high = spec.type == ParamType::Float ? static_cast<float>(*spec.maximum) : *spec.maximum;
        if (numeric < low || numeric > high)
            return RangeMessage(spec);
    }
    return std::nullopt;
}

int AsInt(const ParamValue& value)
{
    // These accessors throw std::bad_variant_access when the value holds another alternative.
    return std::get<int>(value);
}

float AsFloat(const ParamValue& value)
{
    return std::get<float>(value);
}

std::uint8_t AsByte(const ParamValue& value)
{
    return std::get<std::uint8_t>(value);
}

bool AsBool(const ParamValue& value)
{
    return std::get<bool>(value);
}

// One value per spec, copied from its default, so index i always belongs to params[i].
ParamValues::ParamValues(const std::vector<ParamSpec>& params) : m_params(&params)
{
    m_values.reserve(params.size());
    for (const ParamSpec& param : params)
        m_values.push_back(param.defaultValue);
}

// The first spec with a matching name wins; values made by the default constructor have no list,
// so any name throws.
std::size_t ParamValues::IndexOf(std::string_view name) const
{
    if (m_params)
        for (std::size_t i = 0; i < m_params->size(); ++i)
            if ((*m_params)[i].cliName == name)
                return i;
    throw std::logic_error("no parameter named '" + std::string(name) + "'");
}

ParamValue& ParamValues::Value(std::string_view name)
{
    return m_values[IndexOf(name)];
}

const ParamValue& ParamValues::Value(std::string_view name) const
{
    return m_values[IndexOf(name)];
}

int ParamValues::Int(std::string_view name) const
{
    return AsInt(Value(name));
}

float ParamValues::Float(std::string_view name) const
{
    return AsFloat(Value(name));
}

std::uint8_t ParamValues::Byte(std::string_view name) const
{
    return AsByte(Value(name));
}

bool ParamValues::Bool(std::string_view name) const
{
    return AsBool(Value(name));
}
