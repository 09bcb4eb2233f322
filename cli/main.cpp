// lumivex-cli: the processing commands of the workbench, headless, for batches.
//
//   lumivex-cli COMMAND [OPTIONS] INPUT OUTPUT.bmp [--report json]
//   lumivex-cli COMMAND [OPTIONS] --output-dir DIR INPUT... [--report json]
//   lumivex-cli stats | compare ...   (cli/measure_report.h; --measure on any command)
//   lumivex-cli --help | --list | --version
//
// With an output folder every input gives DIR/TITLE.bmp (or .png, .tif with
// --format), a line per file, and a failure of one file does not stop the
// others; the exit code is then the highest of the files' codes. Several
// files run at once (cli/batch.h), reported in input order.
// Every command reads its options with the dialogs' field rules and range
// checks, runs through the same pipeline as the desktop program and writes an
// 8-bit gray BMP, PNG or TIFF, as the output name's extension says. Exit
// codes: 0 written; 1 the operation refused its parameters (its message on
// stderr, nothing written); 2 usage error, bad option value, or input that
// cannot be read; 3 the output could not be written.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch.h"
#include "cli/measure_report.h"
#include "core/dib_image.h"
#include "core/image_file_type.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/parallel.h"
#include "core/screen_metrics.h"
#include "core/version.h"
#include "document/commands/batch_names.h"
#include "document/commands/command_table.h"
#include "document/commands/file_title.h"
#include "document/commands/parameters.h"
#include "document/commands/pipeline.h"
#include "document/commands/title_format.h"
#include "measures/image_measures.h"

namespace {

enum ExitCode { kWritten = 0, kRefused = 1, kUsage = 2, kWriteFailed = 3 };

constexpr std::string_view kProgram = "lumivex-cli";

void PrintUsage(std::FILE* out)
{
    std::fprintf(out,
                 "Usage: %s COMMAND [OPTIONS] INPUT OUTPUT.bmp [--report json]\n"
                 "       %s COMMAND [OPTIONS] -O DIR INPUT... [--report json]\n"
                 "\n"
                 "Reads a BMP, JPEG, PNG, TIFF or PBM/PGM/PPM file, converts it to 8-bit gray,\n"
                 "applies COMMAND and writes the result as an 8-bit gray BMP, PNG or TIFF, as the\n"
                 "output name ends (.bmp, .png, .tif or .tiff). Prints TITLE<TAB>Time (s):S.MMM,\n"
                 "or with --report json one JSON object with title, seconds, width and height.\n"
                 "With -O DIR (--output-dir DIR) each input is written to DIR/TITLE.bmp, one line\n"
                 "per file, and a file that fails does not stop the others.\n"
                 "Options take --name VALUE or --name=VALUE.\n"
                 "\n"
                 "Commands and their options, with defaults:\n",
                 std::string(kProgram).c_str(), std::string(kProgram).c_str());
    // The gray image has always been described in lower case here.
    std::string grayPrompt(kGrayCommand.prompt);
    grayPrompt.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(grayPrompt.front())));
    std::fprintf(out, "  %s\n%22s%s\n", std::string(kGrayCommand.cliName).c_str(), "", grayPrompt.c_str());
    for (const CommandSpec& command : Commands()) {
        std::string line("  ");
        line += command.cliName;
        if (!command.params.empty())
            line.resize(std::max<std::size_t>(line.size(), 20), ' ');
        for (const ParamSpec& param : command.params) {
            line += " --" + std::string(param.cliName);
            if (param.type != ParamType::Bool)
                line += " " + FormatParamValue(param.defaultValue);
            if (param.minimum && param.maximum)
                line += " (" +
                        FormatParamValue(param.type == ParamType::Float ? ParamValue(static_cast<float>(*param.minimum))
                                                                        : ParamValue(static_cast<int>(*param.minimum))) +
                        ".." +
                        FormatParamValue(param.type == ParamType::Float ? ParamValue(static_cast<float>(*param.maximum))
                                                                        : ParamValue(static_cast<int>(*param.maximum))) +
                        ")";
        }
        if (command.readsScreen)
            for (const ScreenOption& option : ScreenOptions())
                line += " --" + std::string(option.cliName) + " " + std::to_string(ScreenMetrics{}.*option.field);
        std::fprintf(out, "%s\n%22s%s\n", line.c_str(), "", std::string(command.prompt).c_str());
    }
    std::fprintf(out, "\n"
                      "General options:\n"
                      "  -O, --output-dir DIR   write each result to DIR/TITLE.bmp (several inputs)\n"
                      "  --format bmp|png|tiff  with -O: the type of the results (default bmp)\n"
                      "  --files-at-once N      with -O: files processed at the same time\n"
                      "                         (default: the worker threads, at most 4)\n"
                      "  --report json          print a JSON object instead of the line\n"
                      "  --threads N            worker threads (default: LUMIVEX_THREADS or all cores)\n"
                      "  --help                 this text\n"
                      "  --list                 the commands' names, one a line (for scripts)\n"
                      "  --version              the program's version\n"
                      "\n"
                      "Exit codes: 0 written; 1 the operation refused its parameters; 2 usage error,\n"
                      "bad option value or unreadable input; 3 the output could not be written.\n"
                      "With several inputs the highest code of any file.\n");
    PrintMeasureUsage(out);
}

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fprintf(stderr, "%s\n", FillMessage(msg::kCliTryHelp, {kProgram}).c_str());
    return kUsage;
}

// Length of the well-formed UTF-8 sequence at text[at], or 0 when the bytes
// there are not one (a stray continuation byte, an overlong form, a surrogate,
// a value past U+10FFFF, a sequence cut short).
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return length;
}

// A JSON string. File names are bytes and need not be UTF-8; a byte that is
// not part of a well-formed sequence becomes U+FFFD, so the report always
// parses (the text report keeps the bytes as they are).
std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            out += "\\ufffd";
            ++at;
            continue;
        }
        if (length > 1) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        ++at;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

struct Options {
    std::string command;
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::optional<std::string>>> named;  // name, value
    std::optional<std::string> outputDir;
    bool json = false;
    bool help = false;
    std::optional<int> threads;
    bool measure = false;                 // --measure: statistics and measures in the report
    std::optional<int> block;             // --block B: their EME block size
    std::optional<ImageFileType> format;  // --format, for -O DIR
    std::optional<int> filesAtOnce;
};

// The --format values: bmp, png, tiff.
std::optional<ImageFileType> ParseFormat(const std::string& value)
{
    if (value == "bmp")
        return ImageFileType::Bmp;
    if (value == "png")
        return ImageFileType::Png;
    if (value == "tiff")
        return ImageFileType::Tiff;
    return std::nullopt;
}

// Splits argv into the command, the named options and the positional arguments.
// Returns an error text on malformed input.
std::optional<std::string> ParseArguments(int argc, char** argv, const CommandSpec* command, Options& options)
{
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            for (++i; i < argc; ++i)
                options.positional.push_back(argv[i]);
            break;
        }
        if (arg == "-O") {
            if (i + 1 >= argc)
                return std::string(msg::kCliOutputDirNeedsFolder);
            options.outputDir = argv[++i];
            continue;
        }
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            options.positional.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        if (const std::size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (name == "help") {
            options.help = true;
            continue;
        }
        if (name == "measure") {
            if (value)
                return std::string(msg::kCliMeasureTakesNoValue);
            options.measure = true;
            continue;
        }
        const ParamSpec* param = command ? command->FindParam(name) : nullptr;
        const bool isFlag = param && param->type == ParamType::Bool;
        if (!value && !isFlag) {
            if (i + 1 >= argc)
                return FillMessage(msg::kCliOptionNeedsValue, {name});
            value = argv[++i];
        }
        if (name == "report") {
            if (*value != "json")
                return FillMessage(msg::kCliUnknownReport, {*value});
            options.json = true;
        } else if (name == "output-dir") {
            options.outputDir = *value;
        } else if (name == "block") {
            int block = kDefaultEmeBlock;
            std::string error;
            if (!ReadBlockOption(*value, block, error))
                return error;
            options.block = block;
        } else if (name == "threads") {
            const auto threads = ParseIntValue(*value);
            if (!threads || *threads < 1)
                return FillMessage(msg::kCliOptionNeedsPositive, {"threads"});
            options.threads = *threads;
        } else if (name == "format") {
            options.format = ParseFormat(*value);
            if (!options.format)
                return FillMessage(msg::kCliUnknownFormat, {*value});
        } else if (name == "files-at-once") {
            const auto files = ParseIntValue(*value);
            if (!files || *files < 1)
                return FillMessage(msg::kCliOptionNeedsPositive, {"files-at-once"});
            options.filesAtOnce = *files;
        } else {
            options.named.emplace_back(name, value);
        }
    }
    return std::nullopt;
}

// The text of measures as PrintMeasuresText writes it.
std::string MeasuresText(const ImageComparison& measures)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&buffer, &size);
    if (!memory)
        throw std::bad_alloc();
    PrintMeasuresText(memory, measures);
    std::fclose(memory);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// The report of one file: its line, or its JSON object, with the newline.
std::string FormatResult(const std::string& title, std::int64_t ticks, const CDibImage& image, bool json,
                         const std::string* input, const std::string* output, const ImageComparison* measures)
{
    if (json) {
        std::string extra;
        if (input)
            extra += ", \"input\": " + JsonString(*input);
        if (output)
            extra += ", \"output\": " + JsonString(*output);
        if (measures)
            extra += MeasuresJsonMember(*measures);
        char numbers[128];
        std::snprintf(numbers, sizeof numbers, "\"seconds\": %.6f, \"width\": %d, \"height\": %d",
                      static_cast<double>(ticks / 10) / 1e6, image.m_nWidth, image.m_nHeight);
        return "{\"title\": " + JsonString(title) + ", " + numbers + extra + "}\n";
    }
    std::string text = title + "\tTime (s):" + FormatElapsedTime(ticks) + "\n";
    if (measures)
        text += MeasuresText(*measures);
    return text;
}

// Reads input, runs the command (or none for gray) and writes the result to
// output as type. In a batch the input and output are named in the report,
// which goes to *report instead of stdout. With a measure block the report
// adds the result's measures against the gray input.
int ProcessFile(const CommandSpec* command, const ParamValues& values, const std::string& input, const std::string& output,
                ImageFileType type, bool json, std::string* report, std::optional<int> measureBlock)
{
    const bool batch = report != nullptr;
    CDibImage source;
    if (!source.LoadFromFile(input)) {
        ShowMessage(msg::kImageLoadError);
        return kUsage;
    }
    if (!source.ConvertToGray()) {
        ShowMessage(msg::kGrayConversionFailed);
        return kUsage;
    }

    const std::string sourceTitle = FileTitle(input);
    std::string title = sourceTitle;
    std::int64_t ticks = 0;
    const CDibImage* result = &source;
    std::optional<CommandResult> processed;
    if (command) {
        processed = RunCommand(*command, source, sourceTitle, values);
        if (!processed)
            return kRefused;
        title = processed->title;
        ticks = processed->elapsedTicks;
        result = processed->image.get();
    }

    if (!result->SaveAs(output, type))
        return kWriteFailed;
    const std::optional<ImageComparison> measures = measureBlock ? CompareImages(source, *result, *measureBlock)
                                                                 : std::nullopt;
    const std::string text = FormatResult(title, ticks, *result, json, batch ? &input : nullptr, batch ? &output : nullptr,
                                          measures ? &*measures : nullptr);
    if (report) {
        *report = text;
    } else {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
    return kWritten;
}

// The title a file will get, known before it is processed: the output name in a batch.
std::string PlannedTitle(const CommandSpec* command, const ParamValues& values, const std::string& input)
{
    return FileTitle(input) + (command ? command->suffix(values) : std::string());
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// True when output is one of the inputs: the same file, or, for an input that
// does not exist (yet), the same path. With several files at once an output
// written early could otherwise be read as a later input, or not, by chance.
bool ReplacesAnInput(const std::string& output, const std::vector<std::string>& inputs)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path outputPath = fs::weakly_canonical(output, error);
    return std::any_of(inputs.begin(), inputs.end(), [&](const std::string& input) {
        std::error_code inputError;
        return SameFile(output, input) || (!error && fs::weakly_canonical(input, inputError) == outputPath && !inputError);
    });
}

// The EME block of --measure, or none without it.
std::optional<int> MeasureBlock(const Options& options)
{
    return options.measure ? std::optional<int>(options.block.value_or(kDefaultEmeBlock)) : std::nullopt;
}

int ProcessBatch(const CommandSpec* command, const ParamValues& values, const Options& options)
{
    namespace fs = std::filesystem;
    const fs::path dir = *options.outputDir;
    std::error_code error;
    fs::create_directories(dir, error);
    if (!fs::is_directory(dir, error)) {
        std::fprintf(stderr, "%s\n", FillMessage(msg::kCliCannotCreateFolder, {dir.string()}).c_str());
        return kWriteFailed;
    }

    // Every output name is decided before any file runs, in input order.
    const ImageFileType type = options.format.value_or(ImageFileType::Bmp);
    const std::string extension(ImageFileExtension(type));
    std::vector<std::string> titles;
    for (const std::string& input : options.positional)
        titles.push_back(PlannedTitle(command, values, input));
    const std::vector<std::string> names = BatchOutputNames(titles, extension);
    std::vector<BatchFile> files;
    for (std::size_t i = 0; i < names.size(); ++i)
        files.push_back({options.positional[i], (dir / names[i]).string()});

    const int threads = WorkerThreadCount();
    const int filesAtOnce = BatchFilesAtOnce(options.filesAtOnce.value_or(0), files.size(), threads);
    return RunBatch(files, filesAtOnce, threads, [&](const BatchFile& file) {
        BatchOutcome outcome;
        // Never write a result over one of the batch's own inputs.
        if (ReplacesAnInput(file.output, options.positional)) {
            ShowMessage(FillMessage(msg::kCliWouldReplaceInput, {file.output}));
            outcome.code = kWriteFailed;
            return outcome;
        }
        outcome.code = ProcessFile(command, values, file.input, file.output, type, options.json, &outcome.report,
                                   MeasureBlock(options));
        return outcome;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    // A write past the file-size limit then fails with EFBIG like any other
    // write, so the save removes its temporary file and reports, instead of
    // the process being killed with the temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // Operations report refusals as fixed texts; the command line shows them on stderr.
    SetMessageHandler([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });

    if (argc < 2)
        return UsageError(msg::kCliMissingCommand);
    const std::string commandName = argv[1];
    if (commandName == "--help" || commandName == "-h" || commandName == "help") {
        PrintUsage(stdout);
        return kWritten;
    }
    if (commandName == "--list") {
        for (const CommandSpec& command : Commands())
            std::printf("%s\n", std::string(command.cliName).c_str());
        return kWritten;
    }
    if (commandName == "--version") {
        std::printf("%s %s\n", std::string(kProgram).c_str(), kLumivexVersion);
        return kWritten;
    }
    const CommandSpec* command = FindCommandByCliName(commandName);
    const bool measuring = IsMeasureCommand(commandName);
    if (!command && commandName != kGrayCommand.cliName && !measuring)
        return UsageError(FillMessage(msg::kCliUnknownCommand, {commandName}));

    Options options;
    if (auto error = ParseArguments(argc, argv, command, options))
        return UsageError(*error);
    if (options.help) {
        PrintUsage(stdout);
        return kWritten;
    }
    if (measuring) {
        if (!options.named.empty())
            return UsageError(FillMessage(msg::kCliUnknownOption, {options.named.front().first, commandName}));
        if (options.outputDir || options.measure)
            return UsageError(FillMessage(msg::kCliMeasureNoBatch, {commandName}));
        if (options.format || options.filesAtOnce)
            return UsageError(FillMessage(msg::kCliMeasureNoFormat, {commandName}));
        if (options.threads)
            SetWorkerThreadCount(*options.threads);
        return RunMeasureCommand(commandName, options.positional, options.block.value_or(kDefaultEmeBlock), options.json,
                                 {JsonString, UsageError});
    }
    if (options.block && !options.measure)
        return UsageError(msg::kCliBlockNeedsMeasure);
    if (!options.outputDir && options.positional.size() != 2)
        return UsageError(msg::kCliExpectedInputOutput);
    if (options.outputDir && options.positional.empty())
        return UsageError(msg::kCliExpectedInputs);
    std::optional<ImageFileType> outputType = options.format;
    if (!options.outputDir) {
        if (options.format || options.filesAtOnce)
            return UsageError(msg::kCliFormatNeedsOutputDir);
        outputType = ImageFileTypeOfName(options.positional[1]);
        if (!outputType)
            return UsageError(msg::kCliOutputExtension);
    }

    ParamValues values = command ? command->Defaults() : ParamValues{};
    ScreenMetrics screen = CurrentScreenMetrics();
    for (const auto& [name, value] : options.named) {
        const ScreenOption* screenOption = command && command->readsScreen ? FindScreenOption(name) : nullptr;
        if (screenOption) {
            const auto number = ParseIntValue(*value);
            if (!number || *number <= 0)
                return UsageError(FillMessage(msg::kCliOptionNeedsPositive, {name}));
            screen.*screenOption->field = *number;
            continue;
        }
        const ParamSpec* spec = command ? command->FindParam(name) : nullptr;
        if (!spec)
            return UsageError(FillMessage(msg::kCliUnknownOption, {name, commandName}));
        if (spec->type == ParamType::Bool) {
            const std::string text = value.value_or("1");
            if (text != "0" && text != "1")
                return UsageError(FillMessage(msg::kCliFlagValue, {name}));
            values.Value(name) = text == "1";
            continue;
        }
        if (auto error = ReadParamValue(*spec, *value, values.Value(name)))
            return UsageError(FillMessage(msg::kCliBadFieldValue, {*error, name}));
    }
    if (options.threads)
        SetWorkerThreadCount(*options.threads);
    SetScreenMetrics(screen);

    if (!options.outputDir)
        return ProcessFile(command, values, options.positional[0], options.positional[1], *outputType, options.json, nullptr,
                           MeasureBlock(options));
    return ProcessBatch(command, values, options);
}
