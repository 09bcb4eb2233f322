// The command table: the one place that knows every processing command.
//
// A row holds the command's number, its menu and prompt texts, its parameter
// dialog (caption, geometry, controls), its parameters in the order the dialog
// exchanges and checks them, its title suffix and its operation. The desktop
// menus and dialogs, the shared pipeline, lumivex-cli (its commands, options,
// --help and --list), the Python module and the guide's script are all built
// from it; so are the two things beside the rows: the gray image that
// lumivex-cli and the Python module offer as a command of its own, and the
// screen options of the commands that read the screen (JGACE).
//
// Operations and title suffixes read their values by parameter name
// (ParamValues::Int("window"), ...), never by position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/gray_view.h"
#include "core/screen_metrics.h"
#include "document/commands/parameters.h"

// One control of a dialog template, in template (and tab) order. Positions and
// sizes are in dialog units of the dialogs' 8-point font.
struct DialogControl {
    enum class Kind { DefaultButton, Button, Label, Edit, CheckBox };
    Kind kind;
    int id;                 // 1 OK, 2 Cancel, 1002... fields; -1 for labels
    std::string_view text;  // button and label text, check box text
    int x, y, width, height;
    int labelFor = 0;  // a label: the id of the field it names (its parameter's label)
};

struct DialogTemplate {
    std::string_view className;  // CStretchDlg, ...
    std::string_view caption;
    int width, height;  // dialog units
    std::vector<DialogControl> controls;
};

struct CommandSpec;

// The command's operation: reads source, writes out (source's size; see
// algorithms/operations.h). Returns non-zero on success; a refusal has
// already shown its message.
using CommandOperation = int (*)(GrayView source, GrayTarget out, const ParamValues& values);
using TitleSuffix = std::string (*)(const ParamValues& values);

struct CommandSpec {
    int id;                         // command number, e.g. 32772
    std::string_view cliName;       // lumivex-cli command, e.g. "stretch"
    std::string_view menu;          // top-level menu, e.g. "&Global"
    std::string_view item;          // menu item, e.g. "&Contrast stretching"
    std::string_view prompt;        // status-bar prompt
    bool separatorBefore;           // a menu separator precedes the item
    const DialogTemplate* dialog;   // null: the command runs at once
    std::vector<ParamSpec> params;  // in exchange and validation order
    TitleSuffix suffix;
    CommandOperation operation;
    bool readsScreen = false;  // takes the screen options (ScreenOptions()) too

    ParamValues Defaults() const;
    // The parameter named cliName, or null.
    const ParamSpec* FindParam(std::string_view cliName) const;
};

// The text that names param in command's dialog: the template's label for its
// field, or the check box's own text.
std::string_view ParamLabel(const CommandSpec& command, const ParamSpec& param);

// The gray image itself, offered by lumivex-cli and the Python module as a
// command without an operation: the input as the workbench shows it.
struct GrayCommand {
    std::string_view cliName;
    std::string_view prompt;
};
inline constexpr GrayCommand kGrayCommand{"gray", "The gray image itself"};

// A setting of the screen a command adapts to (core/screen_metrics.h), given
// like a parameter on the command line and in Python: whole, positive.
struct ScreenOption {
    std::string_view cliName;  // "screen-width-mm"
    std::string_view label;    // "screen width (mm)"
    int ScreenMetrics::*field;
};

// The screen options, in the order --help lists them.
const std::vector<ScreenOption>& ScreenOptions();
const ScreenOption* FindScreenOption(std::string_view cliName);

// All fourteen processing commands, in the order of the menus.
const std::vector<CommandSpec>& Commands();

const CommandSpec* FindCommand(int id);
const CommandSpec* FindCommandByCliName(std::string_view cliName);

// The combination commands (combination_commands.cpp). Each decides from the
// source's histogram whether the image is dark and always succeeds when out fits source.
bool IsDarkImage(GrayView source);
int GrayTghe(GrayView source, GrayTarget out);
int TcfTghe(GrayView source, GrayTarget out);
int GrayOrTcfTghe(GrayView source, GrayTarget out);
