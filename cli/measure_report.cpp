/*
 * Runs the stats and compare commands and builds the output both commands share with --measure.
 * Each input is loaded and converted to gray, then measured with MeasureImage or compared with
 * CompareImages. Results print as tab-separated name=value text or as one JSON object per line.
 * RunMeasureCommand checks the argument count and dispatches the work. RunStats carries on past
 * unreadable files and returns the highest exit code it saw, while RunCompare stops at the first
 * failure.
 */
#include "cli/measure_report.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dib_image.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "document/commands/parameters.h"
#include "measures/image_measures.h"

namespace {

// The codes are ordered by severity, so std::max over them keeps the worst outcome seen.
enum ExitCode { kMeasured = 0, kCannotCompare = 1, kUsage = 2 };

// This is the upper bound of --block, and it is also inserted into the range error text.
constexpr int kMaxBlock = 65535;

std::string JsonNumber(double value)
{
    // NaN and infinities have no JSON form, so they are written as null.
    return std::isfinite(value) ? RoundTripText(value) : std::string("null");
}

std::string JsonNumber(const std::optional<double>& value)
{
    // An empty optional is written as null too, where the text output says inf or none.
    return value ? JsonNumber(*value) : std::string("null");
}

// The members of one image's statistics, without braces.
std::string StatisticsJsonMembers(const ImageStatistics& s)
{
    // There are no braces, so stats can prepend its "input" member and compare can wrap the
    // members as source or result.
    return "\"width\": " + std::to_string(s.width) + ", \"height\": " + std::to_string(s.height) +
           ", \"mean\": " + JsonNumber(s.mean) + ", \"std\": " + JsonNumber(s.std) + ", \"median\": " + JsonNumber(s.median) +
           ", \"min\": " + std::to_string(s.min) + ", \"max\": " + std::to_string(s.max) +
           ", \"entropy\": " + JsonNumber(s.entropy) + ", \"eme\": " + JsonNumber(s.eme);
}

std::string ComparisonJson(const ImageComparison& c)
{
    return "{\"source\": {" + StatisticsJsonMembers(c.source) + "}, \"result\": {" + StatisticsJsonMembers(c.result) +
           "}, \"ambe\": " + JsonNumber(c.ambe) + ", \"psnr\": " + JsonNumber(c.psnr) + ", \"ssim\": " + JsonNumber(c.ssim) +
           ", \"block\": " + std::to_string(c.block) + "}";
}

// Values pass straight to RoundTripText here; only the JSON path substitutes null.
std::string StatisticsText(const ImageStatistics& s)
{
    return "width=" + std::to_string(s.width) + " height=" + std::to_string(s.height) + " mean=" + RoundTripText(s.mean) +
           " std=" + RoundTripText(s.std) + " median=" + RoundTripText(s.median) + " min=" + std::to_string(s.min) +
           " max=" + std::to_string(s.max) + " entropy=" + RoundTripText(s.entropy) + " eme=" + RoundTripText(s.eme);
}

void PrintComparisonText(std::FILE* out, const ImageComparison& c)
{
    std::fprintf(out, "source\t%s\n", StatisticsText(c.source).c_str());
    std::fprintf(out, "result\t%s\n", StatisticsText(c.result).c_str());
    // An empty psnr prints "inf" and an empty ssim prints "none"; each c_str temporary lives until
    // the fprintf returns.
    std::fprintf(out, "measures\tambe=%s psnr=%s ssim=%s block=%d\n", RoundTripText(c.ambe).c_str(),
                 c.psnr ? RoundTripText(*c.psnr).c_str() : "inf", c.ssim ? RoundTripText(*c.ssim).c_str() : "none", c.block);
}

// The gray image of path, or null after "PATH: Image load error!" on stderr.
std::unique_ptr<CDibImage> LoadGray(const std::string& path)
{
    auto image = std::make_unique<CDibImage>();
    if (!image->LoadFromFile(path)) {
        ShowMessage(path + ": " + msg::kImageLoadError);
        return nullptr;
    }
    // A loaded image is turned gray in place; a failure also gives null, but with its own message.
    if (!image->ConvertToGray()) {
        ShowMessage(path + ": " + msg::kGrayConversionFailed);
        return nullptr;
    }
    return image;
}

int RunStats(const std::vector<std::string>& inputs, int block, bool json, const CliServices& services)
{
    int worst = kMeasured;
    for (const std::string& input : inputs) {
        const auto image = LoadGray(input);
        if (!image) {
            // An unreadable file counts as a usage error (2), yet the loop goes on with the
            // remaining inputs.
            worst = std::max(worst, static_cast<int>(kUsage));
            continue;
        }
        const ImageStatistics stats = MeasureImage(*image, block);
        if (json)
            std::printf("{\"input\": %s, %s}\n", services.jsonString(input).c_str(), StatisticsJsonMembers(stats).c_str());
        else
            std::printf("%s\t%s\n", input.c_str(), StatisticsText(stats).c_str());
        // The output is flushed after each image, so earlier results are out before later files
        // are loaded.
        std::fflush(stdout);
    }
    return worst;
}

int RunCompare(const std::string& sourcePath, const std::string& resultPath, int block, bool json)
{
    const auto source = LoadGray(sourcePath);
    // The result is loaded only when the source loaded, so a bad source gives a single error
    // message.
    const auto result = source ? LoadGray(resultPath) : nullptr;
    if (!source || !result)
        return kUsage;
    const auto comparison = CompareImages(*source, *result, block);
    // An empty comparison means the pair cannot be compared, and exit code 1 keeps this apart from
    // load failures (2).
    if (!comparison) {
        ShowMessage(CannotCompareMessage(*source, *result));
        return kCannotCompare;
    }
    if (json)
        std::printf("%s\n", ComparisonJson(*comparison).c_str());
    else
        PrintComparisonText(stdout, *comparison);
    std::fflush(stdout);
    return kMeasured;
}

}  // namespace

bool IsMeasureCommand(const std::string& name)
{
    return name == "stats" || name == "compare";
}

bool ReadBlockOption(const std::string& text, int& block, std::string& error)
{
    // Non-numbers and values outside 1..kMaxBlock are rejected; for example "0" or "70000" set the
    // error text and leave block unchanged.
    const auto number = ParseIntValue(text);
    if (!number || *number < 1 || *number > kMaxBlock) {
        error = FillMessage(msg::kCliBlockRange, {std::to_string(kMaxBlock)});
        return false;
    }
    block = *number;
    return true;
}

int RunMeasureCommand(const std::string& command, const std::vector<std::string>& inputs, int block, bool json,
                      const CliServices& services)
{
    // Any other command name is handled as compare, so only names that IsMeasureCommand accepts
    // should reach this call.
    if (command == "stats") {
        if (inputs.empty())
            return services.usageError(msg::kCliExpectedImages);
        return RunStats(inputs, block, json, services);
    }
    // compare needs exactly a source and a result; one or three inputs are a usage error.
    if (inputs.size() != 2)
        return services.usageError(msg::kCliExpectedSourceResult);
    return RunCompare(inputs[0], inputs[1], block, json);
}

void PrintMeasureUsage(std::FILE* out)
{
    std::fprintf(out, "\n"
                      "Statistics and quality measures:\n"
                      "  stats IMAGE... [--block B] [--report json]\n"
                      "                      width, height, mean, std, median, min, max, entropy and\n"
                      "                      EME of each image, a line (or JSON object) per file\n"
                      "  compare SOURCE RESULT [--block B] [--report json]\n"
                      "                      both images' statistics, then AMBE, PSNR and SSIM of\n"
                      "                      RESULT against SOURCE (images of the same size; else exit 1)\n"
                      "  --measure           on any command: also report the result's statistics and\n"
                      "                      its measures against the command's input\n"
                      "  --block B           EME block size, 1..65535 (default 8)\n");
}

std::string MeasuresJsonMember(const ImageComparison& comparison)
{
    // The leading comma lets this member go after a command's existing members, before its closing
    // brace.
    return ", \"measures\": " + ComparisonJson(comparison);
}

void PrintMeasuresText(std::FILE* out, const ImageComparison& comparison)
{
    // These are the same source, result and measures lines that compare prints.
    PrintComparisonText(out, comparison);
}
