/*
 * Checks how text typed into a command's parameter field is read: the integer, byte and number
 * parsers alone, the 31-character limit, each named parameter's messages and ranges, and how
 * values are written back as text. Read looks a command up by its CLI name, starts from the
 * parameter's default, and lets ReadParamField parse into it, returning the error text or nothing.
 */
#include <gtest/gtest.h>

#include "core/message_texts.h"
#include "document/commands/command_table.h"
#include "document/commands/parameters.h"

namespace {

// Reads text into the named parameter of the command with the given CLI name.
std::optional<std::string> Read(std::string_view command, std::string_view param, std::string_view text,
                                ParamValue* out = nullptr)
{
    // Neither lookup is checked, so every command and parameter name in the cases must exist in
    // the command table.
    const CommandSpec* spec = FindCommandByCliName(command);
    const ParamSpec* found = spec->FindParam(param);
    // Whatever ReadParamField leaves in value is copied to out when out is given, even when an
    // error comes back.
    ParamValue value = found->defaultValue;
    auto error = ReadParamField(*found, text, value);
    if (out)
        *out = value;
    return error;
}

}  // namespace

TEST(ParamFields, IntegerRule)
{
    EXPECT_EQ(ParseIntField("45"), 45);
    EXPECT_EQ(ParseIntField(" \t-7  "), -7);
    EXPECT_EQ(ParseIntField("+3"), 3);
    // Refused: empty or blank text, fractions, trailing letters, inner spaces, a doubled sign,
    // hexadecimal, and 99999999999, which is past the int range.
    for (const char* bad : {"", " ", "4.5", "12a", "a", "1 2", "--1", "0x10", "99999999999"})
        EXPECT_FALSE(ParseIntField(bad)) << bad;
}

TEST(ParamFields, ByteRule)
{
    EXPECT_EQ(ParseByteField(" 255 "), 255);
    EXPECT_EQ(ParseByteField("0"), 0);
    // A minus sign is refused even on zero, and 256 is one past the byte range.
    for (const char* bad : {"256", "-1", "-0", "", "x", "1.0"})
        EXPECT_FALSE(ParseByteField(bad)) << bad;
}

TEST(ParamFields, NumberRule)
{
    // Results compare exactly with float literals, so the parser must land on the same nearest
    // float as the literal.
    EXPECT_EQ(ParseFloatField("2.3"), 2.3f);
    EXPECT_EQ(ParseFloatField(" -0.2\t"), -0.2f);
    EXPECT_EQ(ParseFloatField(".5"), 0.5f);
    EXPECT_EQ(ParseFloatField("5."), 5.0f);
    EXPECT_EQ(ParseFloatField("1e1"), 10.0f);
    EXPECT_EQ(ParseFloatField("+2E-1"), 0.2f);
    // Refused: a lone point or exponent, an exponent without digits, spelled-out inf and nan,
    // hexadecimal floats, a comma as the decimal mark, two points, and 1e999, which overflows a
    // float.
    for (const char* bad : {"", ".", "e5", "1e", "inf", "nan", "0x1p3", "1,5", "2.3.4", "1e999", "abc"})
        EXPECT_FALSE(ParseFloatField(bad)) << bad;
}

TEST(ParamFields, OnlyThirtyOneCharactersCount)
{
    // Thirty-one spaces push the digit out of the field.
    EXPECT_FALSE(ParseIntField(std::string(31, ' ') + "5"));
    // With 30 spaces the digit is the 31st character and is still read; with 31 spaces it would be
    // the 32nd.
    EXPECT_EQ(ParseIntField(std::string(30, ' ') + "5"), 5);
}

TEST(ParamFields, MessagesAndRanges)
{
    struct Case {
        const char* command;
        const char* param;
        const char* text;
        const char* message;  // nullptr: accepted
    };
    // A text of the wrong kind gets the type's fixed message before any range check. For tahe's
    // threshold, 256 and -1 fail as bytes, while 11 passes as a byte but fails the 0..10 range.
    // Bounds are inclusive: 0 and 40, or 0 and 30, are accepted.
    const Case cases[] = {
        {"stretch", "percentage", "40", nullptr},
        {"stretch", "percentage", "0", nullptr},
        {"stretch", "percentage", "41", "Please enter an integer between 0 and 40."},
        {"stretch", "percentage", "-1", "Please enter an integer between 0 and 40."},
        {"stretch", "percentage", "ten", msg::kEnterInteger},
        {"stretch", "percentage", "", msg::kEnterInteger},
        {"gamma", "gamma", "30", nullptr},
        {"gamma", "gamma", "0", nullptr},
        {"gamma", "gamma", "30.5", "Please enter a number between 0 and 30."},
        {"gamma", "gamma", "x", msg::kEnterNumber},
        {"tahe", "threshold", "10", nullptr},
        {"tahe", "threshold", "11", "Please enter an integer between 0 and 10."},
        {"tahe", "threshold", "256", msg::kEnterByte},
        {"tahe", "threshold", "-1", msg::kEnterByte},
        {"tghe", "threshold", "100", nullptr},
        {"tghe", "threshold", "101", "Please enter an integer between 0 and 100."},
        {"tcf", "blow", "256", msg::kEnterByte},
        {"tcf", "bhi", "255", nullptr},
        {"tcf", "k1", "abc", msg::kEnterNumber},
        {"ahe", "window", "-45", nullptr},
        {"clhe", "alpha", "7", nullptr},
        {"jgace", "distance", "1.5", msg::kEnterInteger},
    };
    for (const Case& c : cases) {
        const auto error = Read(c.command, c.param, c.text);
        if (c.message)
            EXPECT_EQ(error, std::string(c.message)) << c.command << " " << c.param << " '" << c.text << "'";
        else
            EXPECT_FALSE(error) << c.command << " " << c.param << " '" << c.text << "': " << *error;
    }
}

TEST(ParamFields, ValuesAsTheyAreShown)
{
    // Floats drop a trailing point and zeros (3.0 gives 3), a byte prints as a number rather than
    // a character, and false prints as 0.
    EXPECT_EQ(FormatParamValue(2.3f), "2.3");
    EXPECT_EQ(FormatParamValue(-0.2f), "-0.2");
    EXPECT_EQ(FormatParamValue(3.0f), "3");
    EXPECT_EQ(FormatParamValue(45), "45");
    EXPECT_EQ(FormatParamValue(std::uint8_t{10}), "10");
    EXPECT_EQ(FormatParamValue(false), "0");
}
