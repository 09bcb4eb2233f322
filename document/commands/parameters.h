// Command parameters: their types, how a field's text is read and checked, and how a value is shown.
//
// The parameter dialogs and lumivex-cli read values with the same rules and
// fail with the same texts, so a value that the dialog refuses is refused on
// the command line too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum class ParamType {
    Int,    // signed 32-bit, shown "%d"
    Byte,   // unsigned 8-bit, shown "%u"
    Float,  // single precision, shown "%.6g"
    Bool,   // a check box: 0 or 1
};

using ParamValue = std::variant<int, std::uint8_t, float, bool>;

struct ParamSpec {
    std::string_view cliName;  // its name: the option on the command line without dashes, the Python keyword
    ParamType type;
    int controlId;  // the dialog control it is shown in (its label is the template's)
    ParamValue defaultValue;
    // Inclusive range the dialog enforces, if any (checked right after reading).
    std::optional<double> minimum;
    std::optional<double> maximum;
};

// A command's parameter values, in the order of its parameter list (the order
// the dialog exchanges and checks them), each also reached by its parameter's
// name, so that no reader depends on that order. A name the list does not hold
// is a programming error: std::logic_error.
class ParamValues {
public:
    // No parameters (the commands that ask for none).
    ParamValues() = default;
    // The defaults of params; params must outlive the values (the command table's do).
    explicit ParamValues(const std::vector<ParamSpec>& params);

    std::size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    ParamValue& operator[](std::size_t index) { return m_values[index]; }
    const ParamValue& operator[](std::size_t index) const { return m_values[index]; }
    std::vector<ParamValue>::const_iterator begin() const { return m_values.begin(); }
    std::vector<ParamValue>::const_iterator end() const { return m_values.end(); }
    // Equal values, in the same order.
    bool operator==(const ParamValues& other) const { return m_values == other.m_values; }

    // The value of the parameter named name.
    ParamValue& Value(std::string_view name);
    const ParamValue& Value(std::string_view name) const;
    int Int(std::string_view name) const;
    float Float(std::string_view name) const;
    std::uint8_t Byte(std::string_view name) const;
    bool Bool(std::string_view name) const;

private:
    std::size_t IndexOf(std::string_view name) const;

    const std::vector<ParamSpec>* m_params = nullptr;
    std::vector<ParamValue> m_values;
};

// The text a control shows for value: "%d", "%u", "%.6g"; "1"/"0" for a check box.
std::string FormatParamValue(const ParamValue& value);

// How many characters of a field's text count, as in the dialogs' edit fields.
inline constexpr std::size_t kParamFieldChars = 31;

// Reads a field's text into a value of spec's type and checks spec's range.
// Returns the error text the user must see, or nothing on success. Only the
// first kParamFieldChars characters of the text count, as in the dialogs' edit fields.
std::optional<std::string> ReadParamField(const ParamSpec& spec, std::string_view text, ParamValue& out);

// The same for a value given whole, outside a dialog (the command line): a
// text longer than a field holds is refused with the field's own message
// rather than read from its first characters, which would run a value the
// user never gave ("45" followed by blanks and "x" as 45).
std::optional<std::string> ReadParamValue(const ParamSpec& spec, std::string_view text, ParamValue& out);

// An integer given whole, by the field rule: nothing for text longer than a field holds.
std::optional<int> ParseIntValue(std::string_view text);

// Individual rules, exposed for tests and for callers that read a bare value.
std::optional<int> ParseIntField(std::string_view text);
std::optional<std::uint8_t> ParseByteField(std::string_view text);
std::optional<float> ParseFloatField(std::string_view text);

int AsInt(const ParamValue& value);
float AsFloat(const ParamValue& value);
std::uint8_t AsByte(const ParamValue& value);
bool AsBool(const ParamValue& value);
