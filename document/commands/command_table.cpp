/*
 * Holds the program's one table of enhancement commands. Each entry ties a numeric id and a
 * command-line name to a menu, a dialog template, parameter specs with defaults and optional
 * bounds, a title-suffix formatter and a runner. The runner reads the values by parameter name and
 * calls the algorithm. Commands() builds the table once, on first use. The lookups scan it in
 * order and return pointers into the static vector, which is const and never changes. ParamLabel
 * finds a parameter's caption by matching its control id against its dialog's labels or check box.
 * ScreenOptions is a second static list, pairing option names with ScreenMetrics members.
 */
#include "document/commands/command_table.h"

#include <cstdio>

#include "algorithms/operations.h"
#include "document/commands/title_format.h"

namespace {

using Kind = DialogControl::Kind;

// Every template starts with OK and Cancel, 50 x 14, at (x, 7) and (x, 24).
std::vector<DialogControl> WithButtons(int buttonX, std::vector<DialogControl> fields)
{
    // Ids 1 and 2 always go to the two buttons. The fields follow in the order given, so it is a
    // label's labelFor value, not its position, that links it to an edit.
    std::vector<DialogControl> controls{
        {Kind::DefaultButton, 1, "OK", buttonX, 7, 50, 14},
        {Kind::Button, 2, "Cancel", buttonX, 24, 50, 14},
    };
    controls.insert(controls.end(), fields.begin(), fields.end());
    return controls;
}

// A Label's last value is the id of the control it captions, which ParamLabel reads. Edit ids
// match the controlId of the ParamSpecs in BuildCommands, for example 1002 for percentage.
const DialogTemplate kStretchDlg{
    "CStretchDlg", "StretchDLG", 186, 71,
    WithButtons(129, {{Kind::Label, -1, "Percentage =", 13, 11, 44, 8, 1002}, {Kind::Edit, 1002, "", 15, 25, 37, 12}})};

const DialogTemplate kGammaDlg{
    "CGammaDlg", "Gamma correction", 186, 58,
    WithButtons(129, {{Kind::Label, -1, "Factor gamma =", 7, 7, 52, 8, 1002}, {Kind::Edit, 1002, "", 17, 20, 33, 15}})};

const DialogTemplate kAheDlg{
    "CAheDlg", "AHE", 186, 63,
    WithButtons(129, {{Kind::Label, -1, "Size of window =", 7, 9, 54, 8, 1002}, {Kind::Edit, 1002, "", 16, 25, 36, 12}})};

const DialogTemplate kClheDlg{"CClheDlg", "CLHE", 186, 90,
                              WithButtons(129, {{Kind::Label, -1, "Factor alpha =", 7, 7, 46, 8, 1002},
                                                {Kind::Edit, 1002, "", 19, 20, 32, 12},
                                                {Kind::Label, -1, "Size of window =", 7, 49, 54, 8, 1003},
                                                {Kind::Edit, 1003, "", 19, 61, 32, 12}})};

const DialogTemplate kUnsharpDlg{"CUnsharpDlg", "Unsharp Masking", 186, 90,
                                 WithButtons(129, {{Kind::Label, -1, "Size of mask =", 12, 7, 47, 8, 1002},
                                                   {Kind::Edit, 1002, "", 12, 22, 29, 16},
                                                   {Kind::Label, -1, "Gain =", 12, 46, 22, 8, 1003},
                                                   {Kind::Edit, 1003, "", 12, 58, 29, 16}})};

// The check box 1026 carries its own caption and has no Label, so ParamLabel matches it by its own
// id.
const DialogTemplate kTcfDlg{"CTcfDlg", "Three Channel Filtering", 253, 147,
                             WithButtons(196, {{Kind::Label, -1, "K =", 7, 13, 12, 8, 1002},
                                               {Kind::Label, -1, "K1 =", 7, 35, 16, 8, 1003},
                                               {Kind::Label, -1, "K2 =", 7, 57, 16, 8, 1004},
                                               {Kind::Edit, 1002, "", 39, 10, 36, 14},
                                               {Kind::Edit, 1003, "", 39, 32, 36, 14},
                                               {Kind::Edit, 1004, "", 39, 54, 36, 14},
                                               {Kind::CheckBox, 1026, "Nonlinear contrast stretching", 100, 90, 110, 30},
                                               {Kind::Label, -1, "BLOW=", 7, 90, 23, 9, 1005},
                                               {Kind::Label, -1, "BHI=", 7, 116, 29, 13, 1006},
                                               {Kind::Edit, 1005, "", 39, 88, 36, 14},
                                               {Kind::Edit, 1006, "", 39, 112, 36, 14}})};

const DialogTemplate kTaheDlg{"CTaheDlg", "TAHE", 186, 97,
                              WithButtons(129, {{Kind::Label, -1, "Size of window =", 7, 9, 54, 8, 1002},
                                                {Kind::Edit, 1002, "", 16, 24, 32, 12},
                                                {Kind::Label, -1, "Threshold =", 7, 48, 38, 8, 1004},
                                                {Kind::Edit, 1004, "", 16, 61, 32, 12}})};

const DialogTemplate kTgheDlg{
    "CTgheDlg", "TGHE", 186, 60,
    WithButtons(129, {{Kind::Label, -1, "Threshold =", 7, 7, 38, 8, 1004}, {Kind::Edit, 1004, "", 16, 20, 32, 12}})};

const DialogTemplate kLowpassDlg{
    "CLowpassDlg", "Lowpass Filtering", 186, 90,
    WithButtons(129, {{Kind::Label, -1, "Size of mask =", 12, 7, 47, 8, 1002}, {Kind::Edit, 1002, "", 12, 22, 29, 16}})};

// The edits come first and the labels after, pointing back by id. Here jnd0 is 1003 and gamma is
// 1004, which matches the controlIds given to the JGACE params.
const DialogTemplate kJgaceDlg{"CJgaceDlg", "JGACE", 215, 94,
                               WithButtons(158, {{Kind::Edit, 1002, "", 48, 7, 42, 17},
                                                 {Kind::Edit, 1003, "", 48, 32, 42, 17},
                                                 {Kind::Edit, 1004, "", 48, 58, 42, 17},
                                                 {Kind::Label, -1, "d =", 15, 11, 26, 17, 1002},
                                                 {Kind::Label, -1, "gamma=", 15, 60, 26, 17, 1004},
                                                 {Kind::Label, -1, "JND0 =", 15, 33, 26, 17, 1003}})};

// Formats into a 256-byte buffer, and snprintf cuts off anything longer. The suffix formats here,
// filled with numbers, stay far shorter than that.
std::string Printf(const char* format, auto... args)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// --- Global -------------------------------------------------------------------

int RunStretch(GrayView source, GrayTarget out, const ParamValues& v)
{
    // Every runner reads values by the names used in its BuildCommands entry. Renaming a parameter
    // there without changing it here breaks the lookup.
    return Stretch(source, out, v.Int("percentage"));
}

std::string StretchSuffix(const ParamValues& v)
{
    // %% prints a literal percent sign, so percentage 10 gives " - Stretch(10%)".
    return Printf(" - Stretch(%d%%)", v.Int("percentage"));
}

int RunGamma(GrayView source, GrayTarget out, const ParamValues& v)
{
    return GammaCorrect(source, out, v.Float("gamma"));
}

std::string GammaSuffix(const ParamValues& v)
{
    return " - Gamma(" + FormatTrimmedFloat(v.Float("gamma")) + ")";
}

int RunGhe(GrayView source, GrayTarget out, const ParamValues&)
{
    return Ghe(source, out);
}

std::string GheSuffix(const ParamValues&)
{
    return " - GHE";
}

int RunTghe(GrayView source, GrayTarget out, const ParamValues& v)
{
    return Tghe(source, out, v.Byte("threshold"));
}

std::string TgheSuffix(const ParamValues& v)
{
    // The title has always read THGE; saved result names depend on it.
    return Printf(" - THGE(%d)", static_cast<int>(v.Byte("threshold")));
}

// --- Local --------------------------------------------------------------------

int RunAhe(GrayView source, GrayTarget out, const ParamValues& v)
{
    return Ahe(source, out, v.Int("window"));
}

std::string AheSuffix(const ParamValues& v)
{
    return Printf(" - AHE(%d)", v.Int("window"));
}

int RunClhe(GrayView source, GrayTarget out, const ParamValues& v)
{
    // Clhe takes window before alpha, while the spec lists alpha first. The values are fetched by
    // name, so the order in the spec does not matter.
    return Clhe(source, out, v.Int("window"), v.Float("alpha"));
}

std::string ClheSuffix(const ParamValues& v)
{
    // Only the zeros are trimmed: the decimal point stays ("1." for alpha 1).
    const std::string text = Printf(" - CLHE(%d,", v.Int("window")) + FormatFixed(v.Float("alpha"));
    // The closing parenthesis is added only after trimming, so that the trim reaches the digits.
    return TrimRight(text, "0") + ")";
}

int RunTahe(GrayView source, GrayTarget out, const ParamValues& v)
{
    return Tahe(source, out, v.Int("window"), v.Byte("threshold"));
}

std::string TaheSuffix(const ParamValues& v)
{
    return Printf(" - TAHE(%d,%d)", v.Int("window"), static_cast<int>(v.Byte("threshold")));
}

// --- Filtering ----------------------------------------------------------------

int RunUnsharp(GrayView source, GrayTarget out, const ParamValues& v)
{
    return UnsharpMask(source, out, v.Int("mask"), v.Float("gain"));
}

std::string UnsharpSuffix(const ParamValues& v)
{
    const std::string text = Printf(" - Unsharp(%d,", v.Int("mask")) + FormatFixed(v.Float("gain"));
    // The second trim removes a decimal point left bare, so a whole gain shows no point, unlike
    // ClheSuffix.
    return TrimRight(TrimRight(text, "0"), ".") + ")";
}

int RunTcf(GrayView source, GrayTarget out, const ParamValues& v)
{
    // The order matches the spec: k, k1, k2, nonlinear, blow, bhi.
    return ThreeChannelFilter(source, out, v.Float("k"), v.Float("k1"), v.Float("k2"), v.Bool("nonlinear"), v.Byte("blow"),
                              v.Byte("bhi"));
}

std::string TcfSuffix(const ParamValues& v)
{
    // The suffix starts with "-3CF(" with no spaces, unlike most others. blow and bhi are bytes
    // that promote to int in std::to_string, so they print as numbers, for example 30 and 100.
    return "-3CF(" + FormatTrimmedFloat(v.Float("k")) + "," + FormatTrimmedFloat(v.Float("k1")) + "," +
           FormatTrimmedFloat(v.Float("k2")) + "," + std::to_string(v.Byte("blow")) + "," + std::to_string(v.Byte("bhi")) +
           ")";
}

int RunJgace(GrayView source, GrayTarget out, const ParamValues& v)
{
    // Jgace takes distance, jnd0, gamma, while the spec lists distance, gamma, jnd0. The names
    // bind each value.
    return Jgace(source, out, v.Int("distance"), v.Int("jnd0"), v.Float("gamma"));
}

std::string JgaceSuffix(const ParamValues&)
{
    return " - JGACE";
}

int RunLowpass(GrayView source, GrayTarget out, const ParamValues& v)
{
    return Lowpass(source, out, v.Int("mask"));
}

std::string LowpassSuffix(const ParamValues& v)
{
    return Printf(" - LowPass(%d)", v.Int("mask"));
}

// --- Combination --------------------------------------------------------------

int RunGrayTghe(GrayView source, GrayTarget out, const ParamValues&)
{
    // The combination runners ignore the values: their specs have no parameters and no dialog.
    return GrayTghe(source, out);
}

int RunTcfTghe(GrayView source, GrayTarget out, const ParamValues&)
{
    return TcfTghe(source, out);
}

int RunGrayOrTcfTghe(GrayView source, GrayTarget out, const ParamValues&)
{
    return GrayOrTcfTghe(source, out);
}

std::string GrayTgheSuffix(const ParamValues&)
{
    return " - GRAY+TGHE";
}

std::string TcfTgheSuffix(const ParamValues&)
{
    return " - TCF+TGHE";
}

std::string GrayOrTcfTgheSuffix(const ParamValues&)
{
    // It has no spaces around the dash, unlike the other two combination suffixes.
    return "-GRAY_TCF+TGHE";
}

ParamSpec IntParam(std::string_view name, int control, int value)
{
    // Both bounds are left empty, so the value is unbounded until Ranged sets limits.
    return {name, ParamType::Int, control, value, std::nullopt, std::nullopt};
}

ParamSpec FloatParam(std::string_view name, int control, float value)
{
    return {name, ParamType::Float, control, value, std::nullopt, std::nullopt};
}

ParamSpec ByteParam(std::string_view name, int control, int value)
{
    // The value is narrowed to uint8_t, so anything outside 0..255 would wrap modulo 256. The
    // defaults used here (10, 30, 100) all fit.
    return {name, ParamType::Byte, control, static_cast<std::uint8_t>(value), std::nullopt, std::nullopt};
}

ParamSpec BoolParam(std::string_view name, int control, bool value)
{
    return {name, ParamType::Bool, control, value, std::nullopt, std::nullopt};
}

// Takes the spec by value and returns the copy with bounds. The bounds are double so that one pair
// serves every parameter type.
ParamSpec Ranged(ParamSpec spec, double minimum, double maximum)
{
    spec.minimum = minimum;
    spec.maximum = maximum;
    return spec;
}

std::vector<CommandSpec> BuildCommands()
{
    // Entries are grouped by menu, and the ids do not ascend. Lookups therefore match on id, never
    // on position. JGACE alone gives an eleventh field (true); the rest keep its default. TGHE's
    // threshold is bounded to 0..100 and TAHE's to 0..10. The two commands use separate specs that
    // share the name threshold.
    return {
        {32772,
         "stretch",
         "&Global",
         "&Contrast stretching",
         "Contrast stretching",
         false,
         &kStretchDlg,
         {Ranged(IntParam("percentage", 1002, 10), 0, 40)},
         StretchSuffix,
         RunStretch},
        {32773,
         "gamma",
         "&Global",
         "&Gamma correction",
         "Gamma correction",
         false,
         &kGammaDlg,
         {Ranged(FloatParam("gamma", 1002, 2.3f), 0, 30)},
         GammaSuffix,
         RunGamma},
        {32774, "ghe", "&Global", "G&HE", "Global Histogram Equalization", false, nullptr, {}, GheSuffix, RunGhe},
        {32784,
         "tghe",
         "&Global",
         "&TGHE",
         "Threshold Global Histogram Equalization",
         true,
         &kTgheDlg,
         {Ranged(ByteParam("threshold", 1004, 10), 0, 100)},
         TgheSuffix,
         RunTghe},

        {32775,
         "ahe",
         "&Local",
         "&AHE",
         "Adaptive Histogram Equalization",
         false,
         &kAheDlg,
         {IntParam("window", 1002, 45)},
         AheSuffix,
         RunAhe},
        {32776,
         "clhe",
         "&Local",
         "&CLHE",
         "Modified Constrained Local Histogram Equalization",
         false,
         &kClheDlg,
         {FloatParam("alpha", 1002, 0.7f), IntParam("window", 1003, 45)},
         ClheSuffix,
         RunClhe},
        {32781,
         "tahe",
         "&Local",
         "&TAHE",
         "Threshold Adaptive Histogram Equalization",
         true,
         &kTaheDlg,
         {IntParam("window", 1002, 45), Ranged(ByteParam("threshold", 1004, 10), 0, 10)},
         TaheSuffix,
         RunTahe},

        {32777,
         "unsharp",
         "Fil&tering",
         "&Unsharp masking",
         "Unsharp masking",
         false,
         &kUnsharpDlg,
         {IntParam("mask", 1002, 35), FloatParam("gain", 1003, 2.0f)},
         UnsharpSuffix,
         RunUnsharp},
        {32778,
         "tcf",
         "Fil&tering",
         "&Three channel filtering",
         "Three channel filtering",
         false,
         &kTcfDlg,
         {FloatParam("k", 1002, 2.0f), FloatParam("k1", 1003, -0.2f), FloatParam("k2", 1004, -0.4f),
          BoolParam("nonlinear", 1026, false), ByteParam("blow", 1005, 30), ByteParam("bhi", 1006, 100)},
         TcfSuffix,
         RunTcf},
        {32789,
         "jgace",
         "Fil&tering",
         "&JGACE",
         "JGACE",
         true,
         &kJgaceDlg,
         {IntParam("distance", 1002, 200), FloatParam("gamma", 1004, 3.0f), IntParam("jnd0", 1003, 1)},
         JgaceSuffix,
         RunJgace,
         true},
        {32790,
         "lowpass",
         "Fil&tering",
         "&Lowpass filtering",
         "Lowpass filtering",
         true,
         &kLowpassDlg,
         {IntParam("mask", 1002, 25)},
         LowpassSuffix,
         RunLowpass},

        {32798,
         "gray-tghe",
         "&Combination",
         "&Gray+TGHE",
         "THGE only for dark images",
         false,
         nullptr,
         {},
         GrayTgheSuffix,
         RunGrayTghe},
        {32796,
         "tcf-tghe",
         "&Combination",
         "&TCF+TGHE",
         "TGHE for dark images + Three Channel Filtering for others",
         false,
         nullptr,
         {},
         TcfTgheSuffix,
         RunTcfTghe},
        {32797,
         "gray-or-tcf-tghe",
         "&Combination",
         "Gray &or TCF + TGHE",
         "Choose gray or filtered image",
         false,
         nullptr,
         {},
         GrayOrTcfTgheSuffix,
         RunGrayOrTcfTghe},
    };
}

}  // namespace

ParamValues CommandSpec::Defaults() const
{
    // Builds a new ParamValues from this command's parameter list on each call, so callers may
    // change the result freely.
    return ParamValues(params);
}

const ParamSpec* CommandSpec::FindParam(std::string_view name) const
{
    // A linear scan where the first match wins. Parameter names are unique within each entry here,
    // so a null result means the command has no parameter of that name.
    for (const ParamSpec& param : params)
        if (param.cliName == name)
            return &param;
    return nullptr;
}

std::string_view ParamLabel(const CommandSpec& command, const ParamSpec& param)
{
    // A command without a dialog gives an empty view. For tcf, k (1002) yields "K =" through its
    // label, and nonlinear (1026) yields "Nonlinear contrast stretching" from the check box. The
    // view refers to text in the static dialog template.
    if (command.dialog)
        for (const DialogControl& control : command.dialog->controls) {
            if (control.kind == DialogControl::Kind::Label && control.labelFor == param.controlId)
                return control.text;
            if (control.kind == DialogControl::Kind::CheckBox && control.id == param.controlId)
                return control.text;
        }
    return {};
}

const std::vector<ScreenOption>& ScreenOptions()
{
    // Built once, on first call. Each option pairs a command-line name and a readable label with a
    // pointer to a ScreenMetrics member.
    static const std::vector<ScreenOption> options{
        {"screen-width-mm", "screen width (mm)", &ScreenMetrics::widthMm},
        {"screen-width-px", "screen width (pixels)", &ScreenMetrics::widthPx},
    };
    return options;
}

const ScreenOption* FindScreenOption(std::string_view cliName)
{
    // Returns null for any name other than the two listed.
    for (const ScreenOption& option : ScreenOptions())
        if (option.cliName == cliName)
            return &option;
    return nullptr;
}

const std::vector<CommandSpec>& Commands()
{
    // BuildCommands runs only once; the language makes concurrent first calls wait for that single
    // initialisation. The returned reference and the pointers taken from it last for the rest of
    // the program.
    static const std::vector<CommandSpec> commands = BuildCommands();
    return commands;
}

const CommandSpec* FindCommand(int id)
{
    // Returns null for an id no entry uses, for example 32779.
    for (const CommandSpec& command : Commands())
        if (command.id == id)
            return &command;
    return nullptr;
}

const CommandSpec* FindCommandByCliName(std::string_view cliName)
{
    // The comparison is exact and case-sensitive: "tghe" finds TGHE, but "TGHE" gives null.
    for (const CommandSpec& command : Commands())
        if (command.cliName == cliName)
            return &command;
    return nullptr;
}
