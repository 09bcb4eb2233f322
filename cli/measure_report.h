// The numbers of lumivex-cli: the stats and compare commands, and the report
// that --measure adds to every processing command.
//
//   lumivex-cli stats IMAGE... [--block B] [--report json]
//   lumivex-cli compare SOURCE RESULT [--block B] [--report json]
//
// Text: one line per image, its name (stats) or role (compare, --measure:
// "source", "result"), a tab, then name=value pairs separated by spaces; a
// comparison adds a line "measures<TAB>ambe=... psnr=... ssim=... block=B".
// A PSNR of identical images reads "inf", a missing SSIM "none". JSON: one
// object per image (stats) or {"source": {...}, "result": {...}, "ambe": x,
// "psnr": x, "ssim": x, "block": B}, with null where the text has inf or none.
// Numbers are the shortest decimals that read back as the same double.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct ImageComparison;

// What the measure commands share with the rest of the tool.
struct CliServices {
    // A JSON string literal of text, quotes included.
    std::string (*jsonString)(const std::string& text);
    // Prints message and the help hint on stderr; returns the usage exit code.
    int (*usageError)(const std::string& message);
};

// True for "stats" and "compare".
bool IsMeasureCommand(const std::string& name);

// Runs stats or compare on inputs (the positional arguments) with EME blocks
// of block pixels, printing text or JSON, and returns the exit code: 0
// measured; 1 the images of compare differ in size; 2 usage error or an image
// that cannot be read (stats goes on with the other files and returns the
// highest code).
int RunMeasureCommand(const std::string& command, const std::vector<std::string>& inputs, int block, bool json,
                      const CliServices& services);

// The help lines of stats, compare, --measure and --block.
void PrintMeasureUsage(std::FILE* out);

// Reads the value of --block: a whole number from 1 to 65535, or an error text.
bool ReadBlockOption(const std::string& text, int& block, std::string& error);

// --measure: the JSON member ', "measures": {...}' to close a command's object
// with, and the text lines printed after its title line.
std::string MeasuresJsonMember(const ImageComparison& comparison);
void PrintMeasuresText(std::FILE* out, const ImageComparison& comparison);
