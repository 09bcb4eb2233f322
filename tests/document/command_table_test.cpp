/*
 * Checks the command table: fourteen commands with distinct ids and command-line names, defaults
 * shown as text, the title suffix each command builds from its values, reading values by name,
 * dialog labels, and the screen options kept beside the table. The helper Suffix starts from a
 * command's defaults, parses text overrides with ReadParamField as the command line does, and then
 * asks the command for its suffix. The TitleFormat test pins the trimming and elapsed-time
 * formatting used in titles.
 */
#include <algorithm>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/dib_image.h"
#include "core/messages.h"
#include "document/commands/command_table.h"
#include "document/commands/title_format.h"

namespace {

// The spec found is dereferenced without a check, so command must be a name that is in the table.
// Each override must leave ReadParamField's result false, which these tests treat as the text
// being accepted.
std::string Suffix(std::string_view command, std::vector<std::pair<std::string, std::string>> overrides = {})
{
    const CommandSpec* spec = FindCommandByCliName(command);
    ParamValues values = spec->Defaults();
    for (const auto& [name, text] : overrides) {
        const ParamSpec* param = spec->FindParam(name);
        EXPECT_TRUE(param) << name;
        EXPECT_FALSE(ReadParamField(*param, text, values.Value(name))) << name << "=" << text;
    }
    return spec->suffix(values);
}

}  // namespace

TEST(CommandTable, FourteenCommandsWithUniqueNumbersAndNames)
{
    const auto& commands = Commands();
    ASSERT_EQ(commands.size(), 14u);
    std::set<int> ids;
    std::set<std::string_view> names;
    for (const CommandSpec& c : commands) {
        ids.insert(c.id);
        names.insert(c.cliName);
        // A command has a dialog exactly when it has parameters.
        EXPECT_EQ(c.dialog == nullptr, c.params.empty()) << c.cliName;
    }
    EXPECT_EQ(ids.size(), 14u);
    EXPECT_EQ(names.size(), 14u);
}

TEST(CommandTable, DefaultsShownAsTheDialogsShowThem)
{
    // Each default is shown through FormatParamValue, in the command's parameter order.
    const std::pair<const char*, std::vector<std::string>> expected[] = {
        {"stretch", {"10"}},          {"gamma", {"2.3"}},       {"ahe", {"45"}},
        {"clhe", {"0.7", "45"}},      {"unsharp", {"35", "2"}}, {"tcf", {"2", "-0.2", "-0.4", "0", "30", "100"}},
        {"tahe", {"45", "10"}},       {"tghe", {"10"}},         {"lowpass", {"25"}},
        {"jgace", {"200", "3", "1"}},
    };
    for (const auto& [name, texts] : expected) {
        const CommandSpec* spec = FindCommandByCliName(name);
        std::vector<std::string> shown;
        for (const ParamValue& v : spec->Defaults())
            shown.push_back(FormatParamValue(v));
        EXPECT_EQ(shown, texts) << name;
    }
    // The stored float must equal 0.7f exactly, not only print as "0.7".
    EXPECT_EQ(FindCommandByCliName("clhe")->Defaults().Float("alpha"), 0.7f);
}

TEST(CommandTable, TitleSuffixOfEveryCommand)
{
    struct Case {
        const char* command;
        std::vector<std::pair<std::string, std::string>> values;
        const char* suffix;
    };
    // Formats differ from row to row. Gamma drops a whole number's point ("2"), but CLHE keeps it
    // ("1."). CLHE shows the window before alpha. The tcf suffix omits its fourth value
    // (nonlinear) and has no spaces around the dash. jgace with distance 0 shows only its name.
    const Case cases[] = {
        {"stretch", {}, " - Stretch(10%)"},
        {"stretch", {{"percentage", "0"}}, " - Stretch(0%)"},
        {"gamma", {}, " - Gamma(2.3)"},
        {"gamma", {{"gamma", "2"}}, " - Gamma(2)"},
        {"gamma", {{"gamma", "0.25"}}, " - Gamma(0.25)"},
        {"gamma", {{"gamma", "0"}}, " - Gamma(0)"},
        {"gamma", {{"gamma", "10"}}, " - Gamma(10)"},
        {"ghe", {}, " - GHE"},
        {"tghe", {}, " - THGE(10)"},
        {"tghe", {{"threshold", "0"}}, " - THGE(0)"},
        {"ahe", {}, " - AHE(45)"},
        {"ahe", {{"window", "-3"}}, " - AHE(-3)"},
        {"clhe", {}, " - CLHE(45,0.7)"},
        {"clhe", {{"alpha", "1"}}, " - CLHE(45,1.)"},
        {"clhe", {{"alpha", "0"}}, " - CLHE(45,0.)"},
        {"clhe", {{"alpha", "10"}, {"window", "3"}}, " - CLHE(3,10.)"},
        {"tahe", {}, " - TAHE(45,10)"},
        {"tahe", {{"window", "7"}, {"threshold", "3"}}, " - TAHE(7,3)"},
        {"unsharp", {}, " - Unsharp(35,2)"},
        {"unsharp", {{"gain", "1.5"}}, " - Unsharp(35,1.5)"},
        {"unsharp", {{"gain", "0"}}, " - Unsharp(35,0)"},
        {"unsharp", {{"gain", "-0.5"}, {"mask", "3"}}, " - Unsharp(3,-0.5)"},
        {"tcf", {}, "-3CF(2,-0.2,-0.4,30,100)"},
        {"tcf", {{"k", "12.5"}, {"k1", "0"}, {"nonlinear", "1"}, {"blow", "0"}}, "-3CF(12.5,0,-0.4,0,100)"},
        {"jgace", {{"distance", "0"}}, " - JGACE"},
        {"lowpass", {}, " - LowPass(25)"},
        {"gray-tghe", {}, " - GRAY+TGHE"},
        {"tcf-tghe", {}, " - TCF+TGHE"},
        {"gray-or-tcf-tghe", {}, "-GRAY_TCF+TGHE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Suffix(c.command, c.values), c.suffix) << c.command;
}

TEST(TitleFormat, TrimmingAndElapsedTime)
{
    // Characters from the set are removed from the right end only: "2.000000" keeps its point, and
    // "000" leaves nothing at all.
    EXPECT_EQ(TrimRight("2.000000", "0"), "2.");
    EXPECT_EQ(TrimRight("000", "0"), "");
    EXPECT_EQ(FormatTrimmedFloat(2.3f), "2.3");
    EXPECT_EQ(FormatTrimmedFloat(0.1f), "0.1");
    EXPECT_EQ(FormatTrimmedFloat(100.0f), "100");
    // A value far below the printed precision comes out as "0", not as an empty string or "0.".
    EXPECT_EQ(FormatTrimmedFloat(1e-7f), "0");

    // Ticks are tenths of a microsecond, shown in seconds to three places: 470000 / 10^7 = 0.047.
    // 9999 ticks is just under a millisecond and shows as 0.000, so the milliseconds are cut
    // rather than rounded.
    const std::pair<std::int64_t, const char*> times[] = {
        {470000, "0.047"},   {30050000, "3.005"}, {123000000, "12.300"},   {9999, "0.000"},
        {10050000, "1.005"}, {0, "0.000"},        {6000000000, "600.000"},
    };
    for (auto [ticks, text] : times)
        EXPECT_EQ(FormatElapsedTime(ticks), text) << ticks;
}

TEST(CommandTable, ValuesAreReadByName)
{
    const CommandSpec& clhe = *FindCommandByCliName("clhe");
    ParamValues values = clhe.Defaults();
    EXPECT_EQ(values.Int("window"), 45);
    EXPECT_EQ(values.Float("alpha"), 0.7f);
    // Value returns a reference the test can assign into, and the suffix below reflects the new
    // window.
    values.Value("window") = 31;
    EXPECT_EQ(values.Int("window"), 31);
    EXPECT_EQ(clhe.suffix(values), " - CLHE(31,0.7)");
    // A name the command does not have is a programming error, not a default.
    EXPECT_THROW(values.Int("windw"), std::logic_error);
    // An empty ParamValues has no names at all, so any lookup throws.
    EXPECT_THROW(ParamValues().Value("window"), std::logic_error);
    // The type is the parameter's: reading it as another is an error too.
    EXPECT_THROW(values.Float("window"), std::bad_variant_access);
}

// Walks the whole table: each parameter name appears once per command, and
// every suffix and operation reads only names its command has (a misspelt name
// would throw here, whatever the row).
TEST(CommandTable, EveryRowReadsOnlyItsOwnNames)
{
    for (const CommandSpec& command : Commands()) {
        std::set<std::string_view> names;
        for (const ParamSpec& param : command.params)
            EXPECT_TRUE(names.insert(param.cliName).second) << command.cliName << " " << param.cliName;
        const ParamValues values = command.Defaults();
        EXPECT_NO_THROW(command.suffix(values)) << command.cliName;
        CDibImage source, out;
        ASSERT_TRUE(source.AllocateGray(64, 48));
        ASSERT_TRUE(out.AllocateGray(64, 48));
        // i * 7 wraps within a byte, so the picture is not flat and the operations get varied
        // levels.
        for (int i = 0; i < 64 * 48; ++i)
            source.m_pBits[i] = static_cast<std::uint8_t>(i * 7);
        CMessageCapture capture;  // defaults may be refused on so small a picture; only the names matter here
        EXPECT_NO_THROW(command.operation(source.View(), out.Target(), values)) << command.cliName;
    }
}

TEST(CommandTable, EveryParameterHasOneLabelFromItsDialog)
{
    // Labels follow parameter order, which for clhe is alpha then window, the reverse of its
    // suffix.
    const std::pair<const char*, std::vector<std::string_view>> expected[] = {
        {"stretch", {"Percentage ="}},
        {"gamma", {"Factor gamma ="}},
        {"tghe", {"Threshold ="}},
        {"ahe", {"Size of window ="}},
        {"clhe", {"Factor alpha =", "Size of window ="}},
        {"tahe", {"Size of window =", "Threshold ="}},
        {"unsharp", {"Size of mask =", "Gain ="}},
        {"tcf", {"K =", "K1 =", "K2 =", "Nonlinear contrast stretching", "BLOW=", "BHI="}},
        {"jgace", {"d =", "gamma=", "JND0 ="}},
        {"lowpass", {"Size of mask ="}},
    };
    for (const auto& [name, labels] : expected) {
        const CommandSpec& command = *FindCommandByCliName(name);
        std::vector<std::string_view> shown;
        for (const ParamSpec& param : command.params)
            shown.push_back(ParamLabel(command, param));
        EXPECT_EQ(shown, labels) << name;
    }
    // Every label of a template names a field that a parameter is shown in.
    for (const CommandSpec& command : Commands()) {
        if (!command.dialog)
            continue;
        // This is the reverse check: each Label control's labelFor must be the controlId of some
        // parameter.
        for (const DialogControl& control : command.dialog->controls) {
            if (control.kind == DialogControl::Kind::Label) {
                EXPECT_TRUE(std::any_of(command.params.begin(), command.params.end(),
                                        [&](const ParamSpec& p) { return p.controlId == control.labelFor; }))
                    << command.cliName << " " << control.text;
            }
        }
    }
}

TEST(CommandTable, ScreenOptionsBesideTheTable)
{
    std::vector<std::string_view> readers;
    for (const CommandSpec& command : Commands())
        if (command.readsScreen)
            readers.push_back(command.cliName);
    EXPECT_EQ(readers, std::vector<std::string_view>{"jgace"});
    ASSERT_EQ(ScreenOptions().size(), 2u);
    const ScreenMetrics defaults;
    // field is a pointer to a member of ScreenMetrics, applied here to a default-constructed one.
    EXPECT_EQ(defaults.*FindScreenOption("screen-width-mm")->field, 508);
    EXPECT_EQ(defaults.*FindScreenOption("screen-width-px")->field, 1920);
    // Names are matched whole, so a prefix of both option names finds nothing.
    EXPECT_EQ(FindScreenOption("screen-width"), nullptr);
    // No option name stands for two things.
    for (const ScreenOption& option : ScreenOptions())
        for (const CommandSpec& command : Commands())
            EXPECT_EQ(command.FindParam(option.cliName), nullptr) << command.cliName;
    // The gray command's name is not a row of the table, so looking it up finds nothing.
    EXPECT_EQ(FindCommandByCliName(kGrayCommand.cliName), nullptr);
}
