// Command numbers and the texts of the shell: menu items, status-bar prompts,
// toolbar tooltips. The processing commands carry their own texts in the
// command table (document/commands/command_table.h).
#pragma once

namespace ids {

inline constexpr int kFitToWindow = 32771;
inline constexpr int kHistogram = 32785;
inline constexpr int kStatistics = 32799;
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileClose = 57602;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kWindowCascade = 57650;
inline constexpr int kWindowTile = 57651;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;

// Looking closely: zoom, windows that move together, before and after.
inline constexpr int kZoomIn = 32800;
inline constexpr int kZoomOut = 32801;
inline constexpr int kActualSize = 32802;
inline constexpr int kZoomToWindow = 32803;
inline constexpr int kSynchronizeViews = 32804;
inline constexpr int kCompareWithSource = 32805;

}  // namespace ids

namespace strings {

inline constexpr char kAppName[] = "Lumivex";  // title of the main window, message boxes, settings
inline constexpr char kCompany[] = "Local AppWizard-Generated Applications";
inline constexpr char kDocName[] = "Lumiv";  // untitled documents: Lumiv1, Lumiv2, ...
inline constexpr char kReady[] = "Ready";
inline constexpr int kTimePaneChars = 51;  // pane 1 is as wide as this many spaces
inline constexpr int kRecentFileCount = 5;

}  // namespace strings

// One shell command: its number, menu text (with mnemonic and the key shown
// after a tab), status-bar prompt and toolbar tooltip (empty: none).
struct ShellCommand {
    int id;
    const char* item;
    const char* prompt;
    const char* tooltip;
};

inline constexpr ShellCommand kShellCommands[] = {
    {ids::kFileNew, "", "Create a new document", "New"},
    {ids::kFileOpen, "&Open...\tCtrl+O", "Open an existing image", "Open"},
    {ids::kFileClose, "&Close", "Close the active image", "Close"},
    {ids::kFileSaveAs, "Save &As...\tCtrl+S", "Save the active image with a new name", "Save As"},
    {ids::kAppExit, "E&xit", "Quit the application", "Exit"},
    {ids::kViewToolbar, "&Toolbar", "Show or hide the toolbar", "Toggle ToolBar"},
    {ids::kViewStatusBar, "&Status Bar", "Show or hide the status bar", "Toggle StatusBar"},
    {ids::kHistogram, "&Histogram", "Show or hide the histogram", ""},
    {ids::kFitToWindow, "&Fit image to window", "Fit image to window", ""},
    {ids::kStatistics, "Stat&istics", "Show or hide the statistics and quality measures", ""},
    {ids::kWindowCascade, "&Cascade", "Arrange windows so they overlap", "Cascade Windows"},
    {ids::kWindowTile, "&Tile", "Arrange windows as non-overlapping tiles", "Tile Windows"},
    {ids::kAppAbout, "&About Lumivex...", "Display program information, version number and copyright", "About"},
    // View menu, after Fit image to window.
    {ids::kZoomIn, "Zoom &In\tCtrl++", "Enlarge the picture by one step", ""},
    {ids::kZoomOut, "Zoom &Out\tCtrl+-", "Reduce the picture by one step", ""},
    {ids::kActualSize, "&Actual Size\tCtrl+0", "Show the picture at its natural size, one screen pixel per pixel", ""},
    {ids::kZoomToWindow, "Zoom to &Window", "Show the whole picture in the window, keeping its proportions", ""},
    {ids::kSynchronizeViews, "&Synchronize Views",
     "Zoom and scroll every window of the same picture size together with the active one", ""},
    {ids::kCompareWithSource, "Compare with &Source",
     "Show the picture and the one it was made from in one window, divided where you drag", ""},
};

namespace strings {

// The zoom pane after the lock-key panes is as wide as this text.
inline constexpr char kZoomPaneSample[] = "3200%";
// The zoom pane while a picture is stretched over its window.
inline constexpr char kZoomPaneFit[] = "Fit";
// The before/after window: "Compare: source | result".
inline constexpr char kCompareTitle[] = "Compare: %1 | %2";
inline constexpr char kDifferenceItem[] = "&Difference";
inline constexpr char kDifferenceTip[] = "Show |result - source|, the largest difference white (D)";

}  // namespace strings
