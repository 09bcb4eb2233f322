// lumivex-cli driven as a user drives it: the real executable, real files.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "algorithms/operations.h"
#include "core/dib_image.h"
#include "core/message_texts.h"
#include "document/commands/command_table.h"
#include "measures/image_measures.h"
#include "tests/support/test_images.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Wraps an argument in single quotes for the POSIX shell that std::system runs. Each embedded
// quote becomes '\'' (close the quote, add an escaped quote, reopen), so it's becomes 'it'\''s'.
// Every path and value in these tests passes through here, including the file name with raw
// non-UTF-8 bytes.
std::string Quote(const std::string& arg)
{
    std::string quoted = "'";
    for (char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Reads a whole file as text by streaming its buffer into a string. Exec uses it to collect the
// captured stdout and stderr.
std::string Slurp(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Each test gets its own temporary folder named after the test, holding a 64 x 48 BMP input. Every
// output and extra input goes under that folder through Out, so TearDown's remove_all clears
// everything a test wrote.
class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Naming the folder after the test keeps one test's outputs out of another's existence
        // checks.
        dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A small picture saved as BMP, with a name that has two dots.
        input = (fs::path(dir) / "a.b.bmp").string();
        // The JSON tests expect width 64 and height 48, so these sizes are tied to them.
        auto image = MakePhotoLike(64, 48, 7);
        // ASSERT in SetUp ends the test before its body runs if the input cannot be written.
        ASSERT_TRUE(image->SaveAsBmp(input));
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the real executable through the shell with every argument quoted. stdout and stderr go
    // to files in the test folder, and both files are read and then removed. Removing them means
    // the next call starts with no old capture, and directory checks never see them.
    CliRun Exec(const std::vector<std::string>& args)
    {
        // LUMIVEX_CLI holds the executable's path. It is quoted like any argument, so a path with
        // spaces still works.
        std::string command = Quote(LUMIVEX_CLI);
        for (const std::string& arg : args)
            command += " " + Quote(arg);
        const fs::path out = fs::path(dir) / "stdout.txt";
        const fs::path err = fs::path(dir) / "stderr.txt";
        // stdin comes from /dev/null, so the program never waits for terminal input. This also
        // means a run without redirection never counts as interactive.
        command += " >" + Quote(out.string()) + " 2>" + Quote(err.string()) + " </dev/null";
        const int status = std::system(command.c_str());
        CliRun run;
        // A process ended by a signal yields -1, a code no test expects, so a crash fails the test
        // instead of passing as some exit code.
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = Slurp(out);
        run.err = Slurp(err);
        fs::remove(out);
        fs::remove(err);
        return run;
    }

    // Builds a path inside the test's folder. It is used for outputs, for extra inputs and for
    // result folders.
    std::string Out(const std::string& name) const { return (fs::path(dir) / name).string(); }

    // Loads and converts to gray with non-fatal checks, so a failure is reported with its path
    // while the test goes on. Pixel comparisons through this helper therefore compare gray values.
    std::unique_ptr<CDibImage> Load(const std::string& path)
    {
        auto image = std::make_unique<CDibImage>();
        EXPECT_TRUE(image->LoadFromFile(path)) << path;
        EXPECT_TRUE(image->ConvertToGray());
        return image;
    }

    std::string dir;
    std::string input;
};

}  // namespace

// The title is the input name without its last extension, so a.b.bmp gives a.b. It is followed by
// a tab and the timing field. The gray result must equal the gray-converted input pixel for pixel.
TEST_F(Cli, GrayWritesTheImageAndPrintsTitleAndTime)
{
    const CliRun run = Exec({"gray", input, Out("g.bmp")});
    ASSERT_EQ(run.code, 0) << run.err;
    // Taking the text up to the first tab isolates the title. If there is no tab, find gives npos
    // and the whole output is compared.
    EXPECT_EQ(run.out.substr(0, run.out.find('\t')), "a.b");
    EXPECT_NE(run.out.find("\tTime (s):"), std::string::npos);
    EXPECT_EQ(Pixels(*Load(Out("g.bmp"))), Pixels(*Load(input)));
}

// stretch without options uses 10%. A value may be given as a separate argument or after '='.
// Options may stand before or between the positional arguments. Both forms must give
// byte-identical files.
TEST_F(Cli, CommandsUseDefaultsAndBothOptionForms)
{
    const CliRun a = Exec({"stretch", input, Out("s1.bmp")});
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(a.out.substr(0, a.out.find('\t')), "a.b - Stretch(10%)");

    const CliRun b = Exec({"stretch", "--percentage", "5", input, Out("s2.bmp")});
    const CliRun c = Exec({"stretch", input, "--percentage=5", Out("s3.bmp")});
    ASSERT_EQ(b.code, 0) << b.err;
    ASSERT_EQ(c.code, 0) << c.err;
    EXPECT_EQ(b.out.substr(0, b.out.find('\t')), "a.b - Stretch(5%)");
    EXPECT_EQ(ReadFileBytes(Out("s2.bmp")), ReadFileBytes(Out("s3.bmp")));

    auto expected = Load(input);
    // The expected picture is built with the library's own Stretch at 5% on the gray input. This
    // ties the command-line result to the algorithm.
    Stretch(expected->View(), expected->Target(), 5);
    EXPECT_EQ(Pixels(*Load(Out("s2.bmp"))), Pixels(*expected));

    // --nonlinear takes no value, while --k1=-0.3 keeps its minus sign as part of the value. The
    // -0.3 appears second in the title, and this title joins name and operation with a bare dash.
    const CliRun tcf = Exec({"tcf", "--nonlinear", "--k1=-0.3", input, Out("t.bmp")});
    ASSERT_EQ(tcf.code, 0) << tcf.err;
    EXPECT_EQ(tcf.out.substr(0, tcf.out.find('\t')), "a.b-3CF(2,-0.3,-0.4,30,100)");
}

TEST_F(Cli, JsonReport)
{
    // --report json is accepted after the positional arguments.
    const CliRun run = Exec({"ghe", input, Out("j.bmp"), "--report", "json"});
    ASSERT_EQ(run.code, 0) << run.err;
    // rfind with position 0 is a starts-with test: the report must begin with the title and then
    // the seconds field.
    EXPECT_EQ(run.out.rfind("{\"title\": \"a.b - GHE\", \"seconds\": ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\"width\": 64, \"height\": 48}"), std::string::npos) << run.out;
}

// File names are bytes; the JSON report stays JSON whatever they hold.
TEST_F(Cli, JsonReportReplacesBytesThatAreNotUtf8)
{
    const std::string name = "caf\xC3\xA9\xFF\xC3.x\xED\xA0\x80";  // é kept; a stray byte, a cut sequence, a surrogate
    fs::copy_file(input, Out(name));
    fs::create_directory(Out("results"));
    const CliRun run = Exec({"ghe", "-O", Out("results"), Out(name), "--report", "json"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The title keeps é and holds two replacement escapes, one for the stray byte and one for the
    // cut sequence. The three surrogate bytes sit in the extension, which is not part of the
    // title.
    const std::string title = "caf\xC3\xA9\\ufffd\\ufffd";
    EXPECT_EQ(run.out.rfind("{\"title\": \"" + title + " - GHE\", ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\"input\": \"" + Out(title + ".x\\ufffd\\ufffd\\ufffd") + "\""), std::string::npos) << run.out;
    // The result itself keeps the real bytes in its name.
    EXPECT_TRUE(fs::exists(Out("results") + "/caf\xC3\xA9\xFF\xC3 - GHE.bmp"));
}

TEST_F(Cli, RefusalExitsOneWithTheMessageAndWritesNothing)
{
    // A mask of 49 passes option parsing but is refused by the operation itself. That is exit 1,
    // with exactly the library message and a newline, and no output file.
    const CliRun run = Exec({"unsharp", "--mask", "49", input, Out("r.bmp")});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, std::string(msg::kMaskNotAdequate) + "\n");
    EXPECT_FALSE(fs::exists(Out("r.bmp")));
}

// Exit 2 covers values out of range or not numeric, an option the command lacks, an unknown
// command, a missing output, an unknown report kind, an option without its value, and no arguments
// at all.
TEST_F(Cli, BadValuesAndUsageExitTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {"stretch", "--percentage", "41", input, Out("x.bmp")},
        {"gamma", "--gamma", "abc", input, Out("x.bmp")},
        {"tahe", "--threshold", "11", input, Out("x.bmp")},
        {"stretch", "--window", "3", input, Out("x.bmp")},
        {"nosuch", input, Out("x.bmp")},
        {"ghe", input},
        {"ghe", input, Out("x.bmp"), "--report", "xml"},
        {"stretch", input, Out("x.bmp"), "--percentage"},
        {},
    };
    for (const auto& args : cases) {
        const CliRun run = Exec(args);
        // The first argument labels a failure; the empty case is guarded, since it has none.
        EXPECT_EQ(run.code, 2) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(run.err.empty());
        // x.bmp is checked after every case, so any case that writes a file fails here. It also
        // taints the cases that follow.
        EXPECT_FALSE(fs::exists(Out("x.bmp")));
    }
    EXPECT_NE(
        Exec({"stretch", "--percentage", "41", input, Out("x.bmp")}).err.find("Please enter an integer between 0 and 40."),
        std::string::npos);
}

// A value is read whole: text past what a dialog field holds is not dropped
// silently, so a value the user never gave never runs.
TEST_F(Cli, ValuesLongerThanAFieldAreRefusedNotCut)
{
    const std::string blanks(29, ' ');
    // Pairs the options with the text stderr must start with. Each value is 32 characters, a valid
    // value padded with blanks to 31 and then one more character. Cutting at 31 would run 45, 30
    // or 2 instead of refusing.
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"ahe", "--window", "45" + blanks + "x"}, "Please enter an integer. (option --window)"},
        {{"gamma", "--gamma", "2." + std::string(40, '0') + "1e5"}, "Please enter a number. (option --gamma)"},
        {{"tcf", "--blow", "30" + blanks + "7"}, "Please enter an integer between 0 and 255. (option --blow)"},
        {{"ahe", "--threads", "2" + blanks + "x"}, "Option --threads needs a positive integer."},
        {{"jgace", "--screen-width-mm", "508" + blanks + "1"}, "Option --screen-width-mm needs a positive integer."},
        {{"compare", "--block", "8" + blanks + "x"}, "Option --block needs a whole number from 1 to 65535."},
    };
    // The input and output are appended after the options, so only the long value can cause the
    // refusal.
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {input, Out("x.bmp")});
        const CliRun run = Exec(args);
        EXPECT_EQ(run.code, 2) << c.options[1];
        // Only the start of stderr is pinned, which leaves room for usage text after the message.
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(Out("x.bmp")));
    }
    // Up to a field's 31 characters a value still reads as the dialog reads it.
    EXPECT_EQ(Exec({"ahe", "--window", std::string(29, ' ') + "45", input, Out("w.bmp")}).code, 0);
}

// A save stopped by the file-size limit is an ordinary write failure: the
// process is not killed, no temporary file stays and the old file is kept.
TEST_F(Cli, FileSizeLimitFailsTheSaveCleanly)
{
    // Writing known content first lets the test prove that a failed save leaves the old file
    // intact.
    const std::string target = Out("kept.bmp");
    std::ofstream(target) << "precious";
    // ulimit caps the file size for this shell and what it execs. Exceeding that cap raises
    // SIGXFSZ, whose default action ends the process. exec makes the reported status the program's
    // own rather than the shell's.
    const std::string command = "ulimit -f 2; exec " + Quote(LUMIVEX_CLI) + " ghe " + Quote(input) + " " + Quote(target) +
                                " >/dev/null 2>" + Quote(Out("err.txt"));
    // Running inside sh -c confines the ulimit to the child, so the test process keeps its own
    // limits.
    const int status = std::system(("sh -c " + Quote(command)).c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // Exit 3 is the write-failure code, distinct from refusals (1) and usage or input errors (2).
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(Slurp(Out("err.txt")), "An unknown error occurred while accessing " + target + ".\n");
    EXPECT_EQ(Slurp(target), "precious");
    // Any entry in the test folder whose name contains .lumivex-save- is a leftover from the
    // failed save and fails the test.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".lumivex-save-"), std::string::npos) << entry.path();
}

TEST_F(Cli, UnreadableInputExitsTwo)
{
    // A file with an image extension but no picture, and a file that does not exist, both exit 2
    // with the same load message and write nothing.
    const std::string junk = Out("junk.jpg");
    std::ofstream(junk) << "not a picture";
    for (const std::string& path : {junk, Out("missing.bmp")}) {
        const CliRun run = Exec({"ghe", path, Out("y.bmp")});
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.err, std::string(msg::kImageLoadError) + "\n");
        EXPECT_FALSE(fs::exists(Out("y.bmp")));
    }
}

TEST_F(Cli, HelpListsEveryCommand)
{
    // Help goes to stdout with exit 0. It must name every command and jgace's --screen-width-mm
    // option.
    const CliRun run = Exec({"--help"});
    ASSERT_EQ(run.code, 0);
    for (const char* name : {"gray", "stretch", "gamma", "ghe", "tghe", "ahe", "tahe", "clhe", "unsharp", "lowpass", "tcf",
                             "jgace", "gray-tghe", "tcf-tghe", "gray-or-tcf-tghe", "--screen-width-mm"})
        EXPECT_NE(run.out.find(name), std::string::npos) << name;
}

TEST_F(Cli, ListPrintsTheTablesCommandsInOrder)
{
    // --list prints exactly one name per line in the order of Commands(), with nothing on stderr.
    // Help must also mention --list, indented by two spaces.
    const CliRun run = Exec({"--list"});
    ASSERT_EQ(run.code, 0);
    std::string expected;
    for (const CommandSpec& command : Commands())
        expected += std::string(command.cliName) + "\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(Exec({"--help"}).out.find("  --list "), std::string::npos);
}

TEST_F(Cli, VersionIsTheProjectsVersion)
{
    // An empty version would make the comparison below pass vacuously, so it is asserted first.
    const std::string version = CMakeProjectVersion();
    ASSERT_FALSE(version.empty());
    const CliRun run = Exec({"--version"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "lumivex-cli " + version + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_NE(Exec({"--help"}).out.find("  --version "), std::string::npos);
}

TEST_F(Cli, ScreenOptionsAreJgacesOnly)
{
    // Every screen option, given 300, is accepted by jgace. ghe refuses it with the exact
    // unknown-option message and the hint to run help.
    for (const ScreenOption& option : ScreenOptions()) {
        const std::string name = "--" + std::string(option.cliName);
        EXPECT_EQ(Exec({"jgace", name, "300", input, Out("j.bmp")}).code, 0) << name;
        const CliRun other = Exec({"ghe", name, "300", input, Out("g.bmp")});
        EXPECT_EQ(other.code, 2) << name;
        EXPECT_EQ(other.err, "Unknown option " + name + " for ghe.\nTry 'lumivex-cli --help'.\n");
    }
}

// Batch mode takes an output folder and any number of inputs. A broken input makes the exit 2, but
// the inputs after it are still processed. Each result is named title plus operation inside the
// folder.
TEST_F(Cli, BatchWritesEachResultUnderItsTitleAndGoesOnAfterFailures)
{
    const std::string second = Out("second.bmp");
    ASSERT_TRUE(MakePhotoLike(30, 30, 9)->SaveAsBmp(second));
    const std::string broken = Out("broken.jpg");
    std::ofstream(broken) << "no picture here";
    const std::string folder = Out("results");

    const CliRun run = Exec({"stretch", "-O", folder, input, broken, second});
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "a.b - Stretch(10%).bmp"));
    EXPECT_TRUE(fs::exists(fs::path(folder) / "second - Stretch(10%).bmp"));
    // One stdout line per written result: two, none for the broken file.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2);
    // The failing input's path prefixes the load message, so a user can tell which file failed.
    EXPECT_NE(run.err.find(broken + ": " + msg::kImageLoadError), std::string::npos) << run.err;

    // --output-dir= is the long form of -O. The JSON output field holds the result's full path.
    const CliRun json = Exec({"ghe", "--output-dir=" + folder, "--report", "json", input, second});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_NE(json.out.find("\"output\": \"" + folder + "/a.b - GHE.bmp\""), std::string::npos) << json.out;
}

// Batch mode refuses to write over an input or a result it has already written. The input's bytes
// stay unchanged.
TEST_F(Cli, BatchNeverOverwritesItsInputsOrItsOwnResults)
{
    // gray into the input's own folder: the title of a.b.bmp is a.b, so its
    // result a.b.bmp would be the input itself.
    const auto before = ReadFileBytes(input);
    // gray adds nothing to the title, so a.b.bmp into its own folder names a.b.bmp, the input
    // itself. This is a write failure, exit 3.
    const CliRun run = Exec({"gray", "-O", dir, input});
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(ReadFileBytes(input), before);

    // Two inputs with the same title keep both results.
    fs::create_directories(Out("other"));
    const std::string twin = Out("other/a.b.bmp");
    // A different picture with the same name in another folder gives the same title. One result
    // gets " (2)" before its extension instead of replacing the other.
    ASSERT_TRUE(MakeUniform(26, 26, 9)->SaveAsBmp(twin));
    const CliRun both = Exec({"ghe", "-O", Out("twins"), input, twin});
    ASSERT_EQ(both.code, 0) << both.err;
    EXPECT_TRUE(fs::exists(Out("twins/a.b - GHE.bmp")));
    EXPECT_TRUE(fs::exists(Out("twins/a.b - GHE (2).bmp")));
}

namespace {

// The report's wording, written out from the library's values.
std::string Number(const std::optional<double>& value)
{
    // An absent value becomes JSON null. A present one uses RoundTripText, the formatting the
    // report itself is expected to use.
    return value ? RoundTripText(*value) : "null";
}

// Mirrors the text form of one image's statistics: key=value pairs joined by single spaces in a
// fixed order. Integers use to_string and doubles use RoundTripText, so the test's output must
// match byte for byte.
std::string StatsText(const ImageStatistics& s)
{
    return "width=" + std::to_string(s.width) + " height=" + std::to_string(s.height) + " mean=" + RoundTripText(s.mean) +
           " std=" + RoundTripText(s.std) + " median=" + RoundTripText(s.median) + " min=" + std::to_string(s.min) +
           " max=" + std::to_string(s.max) + " entropy=" + RoundTripText(s.entropy) + " eme=" + RoundTripText(s.eme);
}

// The same fields as JSON members without braces, so callers can embed them, as stats does after
// "input" and comparisons do inside "source" and "result".
std::string StatsJson(const ImageStatistics& s)
{
    return "\"width\": " + std::to_string(s.width) + ", \"height\": " + std::to_string(s.height) +
           ", \"mean\": " + RoundTripText(s.mean) + ", \"std\": " + RoundTripText(s.std) +
           ", \"median\": " + RoundTripText(s.median) + ", \"min\": " + std::to_string(s.min) +
           ", \"max\": " + std::to_string(s.max) + ", \"entropy\": " + RoundTripText(s.entropy) +
           ", \"eme\": " + RoundTripText(s.eme);
}

// Three tab-labelled lines: source, result, measures. A missing PSNR prints inf (identical images)
// and a missing SSIM prints none (pictures below 11 x 11).
std::string ComparisonText(const ImageComparison& c)
{
    return "source\t" + StatsText(c.source) + "\nresult\t" + StatsText(c.result) +
           "\nmeasures\tambe=" + RoundTripText(c.ambe) + " psnr=" + (c.psnr ? RoundTripText(*c.psnr) : "inf") +
           " ssim=" + (c.ssim ? RoundTripText(*c.ssim) : "none") + " block=" + std::to_string(c.block) + "\n";
}

// In JSON both absences become null through Number, so no inf or nan text can appear.
std::string ComparisonJson(const ImageComparison& c)
{
    return "{\"source\": {" + StatsJson(c.source) + "}, \"result\": {" + StatsJson(c.result) +
           "}, \"ambe\": " + RoundTripText(c.ambe) + ", \"psnr\": " + Number(c.psnr) + ", \"ssim\": " + Number(c.ssim) +
           ", \"block\": " + std::to_string(c.block) + "}";
}

}  // namespace

// stats writes a line per readable input, path then tab then statistics, and reports failures on
// stderr. One failure makes the whole run exit 2.
TEST_F(Cli, StatsPrintsALinePerImageAndGoesOnAfterFailures)
{
    const std::string second = Out("second.bmp");
    ASSERT_TRUE(MakePhotoLike(30, 30, 9)->SaveAsBmp(second));
    const std::string broken = Out("broken.jpg");
    std::ofstream(broken) << "no picture here";

    const CliRun run = Exec({"stats", input, broken, second});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, input + "\t" + StatsText(MeasureImage(*Load(input))) + "\n" + second + "\t" +
                           StatsText(MeasureImage(*Load(second))) + "\n");
    // The wording is pinned literally here, not through the msg constant.
    EXPECT_EQ(run.err, broken + ": Image load error!\n");

    const CliRun json = Exec({"stats", "--report", "json", "--block=4", input});
    ASSERT_EQ(json.code, 0) << json.err;
    // --block=4 must reach MeasureImage as its block argument.
    EXPECT_EQ(json.out, "{\"input\": \"" + input + "\", " + StatsJson(MeasureImage(*Load(input), 4)) + "}\n");
}

TEST_F(Cli, CompareReportsBothImagesAndEveryMeasure)
{
    // The result comes from a real ghe run. The library's CompareImages then computes the expected
    // measures from the two gray images.
    ASSERT_EQ(Exec({"ghe", input, Out("r.bmp")}).code, 0);
    const auto expected = CompareImages(*Load(input), *Load(Out("r.bmp")));
    // Requiring both PSNR and SSIM makes the text and JSON checks exercise real numbers, not the
    // inf, none or null paths.
    ASSERT_TRUE(expected && expected->psnr && expected->ssim);

    const CliRun text = Exec({"compare", input, Out("r.bmp")});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out, ComparisonText(*expected));
    const CliRun json = Exec({"compare", "--report", "json", input, Out("r.bmp")});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.out, ComparisonJson(*expected) + "\n");
    const CliRun blocks = Exec({"compare", input, Out("r.bmp"), "--block", "5", "--report", "json"});
    // --block 5 must reach CompareImages as its block argument. The default, seen below, is 8.
    EXPECT_EQ(blocks.out, ComparisonJson(*CompareImages(*Load(input), *Load(Out("r.bmp")), 5)) + "\n");

    // Identical images: no finite PSNR, SSIM exactly 1.
    const CliRun same = Exec({"compare", input, input, "--report", "json"});
    // An image against itself gives AMBE 0, PSNR absent (null) and SSIM exactly 1 with the default
    // block 8.
    EXPECT_NE(same.out.find("\"ambe\": 0, \"psnr\": null, \"ssim\": 1, \"block\": 8}"), std::string::npos) << same.out;
    EXPECT_NE(Exec({"compare", input, input}).out.find("measures\tambe=0 psnr=inf ssim=1 block=8\n"), std::string::npos);

    // Below 11 x 11 pixels there is no SSIM.
    ASSERT_TRUE(MakeRandom(10, 30, 1)->SaveAsBmp(Out("narrow1.bmp")));
    ASSERT_TRUE(MakeRandom(10, 30, 2)->SaveAsBmp(Out("narrow2.bmp")));
    EXPECT_NE(Exec({"compare", "--report", "json", Out("narrow1.bmp"), Out("narrow2.bmp")}).out.find("\"ssim\": null"),
              std::string::npos);
    EXPECT_NE(Exec({"compare", Out("narrow1.bmp"), Out("narrow2.bmp")}).out.find(" ssim=none "), std::string::npos);
}

TEST_F(Cli, CompareRefusesImagesOfDifferentSizes)
{
    // 30 x 20 against the 64 x 48 input. The size error is a refusal (exit 1) that prints both
    // sizes and leaves stdout empty, even with a JSON report asked for.
    ASSERT_TRUE(MakeUniform(30, 20, 9)->SaveAsBmp(Out("small.bmp")));
    const CliRun run = Exec({"compare", input, Out("small.bmp"), "--report", "json"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "The images differ in size (64 x 48 and 30 x 20); only images of the same size can be compared.\n");
}

// stats needs at least one input and compare exactly two. --block must be a positive integer, and
// stats takes no output folder. compare takes no --measure. A processing command takes --block
// only with --measure, and --measure takes no value. None of these may print a report.
TEST_F(Cli, MeasureAndStatsUsageErrorsExitTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {"stats"},
        {"compare", input},
        {"compare", input, input, input},
        {"stats", "--block", "0", input},
        {"stats", "--block", "x", input},
        {"stats", "--report", "xml", input},
        {"stats", "--nonsense", input},
        {"stats", "-O", Out("x.bmp"), input},
        {"compare", "--measure", input, input},
        {"ghe", "--block", "4", input, Out("x.bmp")},
        {"ghe", "--measure=1", input, Out("x.bmp")},
    };
    for (const auto& args : cases) {
        const CliRun run = Exec(args);
        EXPECT_EQ(run.code, 2) << args[0] << " " << args[1];
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(run.err.empty());
        EXPECT_FALSE(fs::exists(Out("x.bmp")));
    }
    // A missing second image is named in the message, as in batch and stats failures.
    EXPECT_EQ(Exec({"compare", input, Out("missing.bmp")}).err, Out("missing.bmp") + ": " + msg::kImageLoadError + "\n");
}

TEST_F(Cli, MeasureReportsTheResultAgainstTheInput)
{
    // --measure prints the usual title line, then the comparison of the gray input with the
    // written result.
    const CliRun text = Exec({"clhe", "--measure", input, Out("m.bmp")});
    ASSERT_EQ(text.code, 0) << text.err;
    const auto expected = CompareImages(*Load(input), *Load(Out("m.bmp")));
    ASSERT_TRUE(expected);
    // The comparison starts just after the first newline, following the title line.
    const std::size_t title = text.out.find('\n') + 1;
    // CLHE's defaults appear in the title.
    EXPECT_EQ(text.out.substr(0, text.out.find('\t')), "a.b - CLHE(45,0.7)");
    EXPECT_EQ(text.out.substr(title), ComparisonText(*expected));

    // In JSON the measures are one more member after width and height, ending the object. --block
    // 3 reaches the comparison.
    const CliRun json = Exec({"clhe", input, Out("m.bmp"), "--report", "json", "--measure", "--block", "3"});
    ASSERT_EQ(json.code, 0) << json.err;
    const std::string tail = "\"width\": 64, \"height\": 48, \"measures\": " +
                             ComparisonJson(*CompareImages(*Load(input), *Load(Out("m.bmp")), 3)) + "}\n";
    // Checking the length first keeps the substr below from starting at a negative offset.
    ASSERT_GE(json.out.size(), tail.size());
    EXPECT_EQ(json.out.substr(json.out.size() - tail.size()), tail) << json.out;

    // The gray image against itself.
    const CliRun gray = Exec({"gray", "--measure", "--report=json", input, Out("g.bmp")});
    EXPECT_NE(gray.out.find("\"psnr\": null, \"ssim\": 1, \"block\": 8}}"), std::string::npos) << gray.out;
}

TEST_F(Cli, MeasureInBatches)
{
    const std::string second = Out("second.bmp");
    // A uniform picture is a degenerate case for the measures. Its comparison must still appear in
    // full, and no nan or inf may reach the JSON.
    ASSERT_TRUE(MakeUniform(40, 30, 200)->SaveAsBmp(second));
    const CliRun run = Exec({"ghe", "-O", Out("results"), "--measure", "--report", "json", input, second});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2);
    const auto uniform = CompareImages(*Load(second), *Load(Out("results/second - GHE.bmp")));
    ASSERT_TRUE(uniform);
    EXPECT_NE(run.out.find("\"measures\": " + ComparisonJson(*uniform) + "}\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("nan"), std::string::npos);
    EXPECT_EQ(run.out.find("inf"), std::string::npos);

    const CliRun text = Exec({"ghe", "-O", Out("results2"), "--measure", input, second});
    ASSERT_EQ(text.code, 0) << text.err;
    // Two inputs, each with a title line and the three comparison lines.
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 8);  // a title and three lines per file
}

TEST_F(Cli, TheOutputNameChoosesTheFormat)
{
    // Each name is paired with the bytes its file must start with. The length argument keeps the
    // embedded NUL of the TIFF prefix, which a plain literal would end at.
    const std::vector<std::pair<std::string, std::string>> outputs{{"r.png", std::string("\x89PNG", 4)},
                                                                   {"r.TIF", std::string("II*\0", 4)},
                                                                   {"r.tiff", std::string("II*\0", 4)},
                                                                   {"r.bmp", "BM"}};
    for (const auto& [name, magic] : outputs) {
        const CliRun run = Exec({"ghe", input, Out(name)});
        ASSERT_EQ(run.code, 0) << name << run.err;
        const auto bytes = ReadFileBytes(Out(name));
        // This assertion keeps the comparison below from reading past a file shorter than its
        // prefix.
        ASSERT_GE(bytes.size(), magic.size());
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + magic.size()), magic) << name;
    }
    // Every format must decode to the same gray pixels as the BMP, so none of them loses data.
    for (const auto& [name, magic] : outputs)
        EXPECT_EQ(Pixels(*Load(Out(name))), Pixels(*Load(Out("r.bmp")))) << name;
    // Any other name is a usage error, and nothing is written.
    for (const std::string name : {"r.jpg", "r", "r.pgm"}) {
        const CliRun run = Exec({"ghe", input, Out(name)});
        EXPECT_EQ(run.code, 2) << name;
        EXPECT_NE(run.err.find(msg::kCliOutputExtension), std::string::npos);
        EXPECT_FALSE(fs::exists(Out(name)));
    }
}

TEST_F(Cli, BatchFormatOption)
{
    // In batch mode --format chooses the results' type. tiff gives the .tif extension, and gray
    // keeps the plain title a.b.
    const CliRun png = Exec({"gray", "-O", Out("p"), "--format", "png", input});
    ASSERT_EQ(png.code, 0) << png.err;
    EXPECT_EQ(Pixels(*Load(Out("p/a.b.png"))), Pixels(*Load(input)));
    const CliRun tiff = Exec({"gray", "-O", Out("t"), "--format=tiff", input});
    ASSERT_EQ(tiff.code, 0) << tiff.err;
    EXPECT_EQ(Pixels(*Load(Out("t/a.b.tif"))), Pixels(*Load(input)));

    // Refused with exit 2: an unknown format, --format with a single output name, --files-at-once
    // outside batch mode, and zero files at once.
    const std::vector<std::vector<std::string>> refused{
        {"gray", "-O", Out("x"), "--format", "jpeg", input},
        {"gray", "--format", "png", input, Out("x.png")},
        {"gray", "--files-at-once", "2", input, Out("x.png")},
        {"gray", "-O", Out("x"), "--files-at-once", "0", input},
    };
    for (const auto& args : refused) {
        // The third argument tells which case failed.
        EXPECT_EQ(Exec(args).code, 2) << args[2];
        EXPECT_FALSE(fs::exists(Out("x")));
        EXPECT_FALSE(fs::exists(Out("x.png")));
    }
}

TEST_F(Cli, BatchGivesTheSameFilesAndLinesWithAnyNumberOfFilesAtOnce)
{
    // Real files of every format, a broken one, an unreadable name and two
    // inputs with the same title.
    std::vector<std::string> inputs{input,
                                    DataPath("photos/chelsea_451x300.jpg"),
                                    DataPath("formats/png_rgb16.png"),
                                    DataPath("bad/truncated_half.tif"),
                                    DataPath("formats/tif_pal8_lzw_be.tif"),
                                    Out("missing.bmp"),
                                    DataPath("formats/pgm_p5_16bit.pgm"),
                                    DataPath("misnamed/png_named.bmp"),
                                    DataPath("photos/coins_302x303.bmp"),
                                    DataPath("photos/coins_302x303.jpg")};
    for (const std::string command : {"gray", "clhe"}) {
        std::vector<CliRun> runs;
        for (const std::string files : {"1", "2", "5"}) {
            // Each run writes to its own folder, named after the command and the file count, so
            // the results can be compared file by file.
            std::vector<std::string> args{command, "-O", Out(command + files), "--files-at-once", files, "--report", "json"};
            args.insert(args.end(), inputs.begin(), inputs.end());
            runs.push_back(Exec(args));
        }
        for (CliRun& run : runs) {
            // The truncated TIFF and the missing file fail, so each run exits 2. That leaves eight
            // results.
            EXPECT_EQ(run.code, 2);
            // Only the measured time and the output folder may differ.
            for (std::size_t at = run.out.find("\"seconds\": "); at != std::string::npos;
                 at = run.out.find("\"seconds\": ", at + 1))
                run.out.replace(at, run.out.find(',', at) - at, "\"seconds\": T");
            // Paths in the 2 and 5 runs are rewritten to the 1 run's folder, so the lines can be
            // compared as text.
            for (const std::string files : {"2", "5"})
                for (std::size_t pos; (pos = run.out.find(Out(command + files))) != std::string::npos;)
                    run.out.replace(pos, Out(command + files).size(), Out(command + "1"));
        }
        EXPECT_EQ(std::count(runs[0].out.begin(), runs[0].out.end(), '\n'), 8);
        // The two coins files share a title, so one of their results carries " (2)".
        EXPECT_NE(runs[0].out.find(" (2).bmp\""), std::string::npos);
        // Equal stdout and stderr across runs show that the order of lines and the choice of which
        // duplicate gets " (2)" do not depend on how many files run at once.
        for (std::size_t i = 1; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].out, runs[0].out);
            EXPECT_EQ(runs[i].err, runs[0].err);
        }
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Out(command + "1")))
            names.push_back(entry.path().filename().string());
        // Eight results on disk, one per successful input. Each must be byte-identical in the
        // other two folders.
        EXPECT_EQ(names.size(), 8u);
        for (const std::string& name : names)
            for (const std::string files : {"2", "5"})
                EXPECT_EQ(ReadFileBytes(Out(command + "1/" + name)), ReadFileBytes(Out(command + files + "/" + name))) << name;
    }
}

TEST_F(Cli, BatchProgressLineOnlyOnATerminalAndForMoreThanFourFiles)
{
    std::vector<std::string> five;
    // Five inputs, one more than the progress threshold.
    for (const char* name : {"pgm_p5.pgm", "ppm_p6.ppm", "png_gray8.png", "tif_gray8.tif", "pbm_p4.pbm"})
        five.push_back(DataPath(std::string("formats/") + name));
    std::vector<std::string> args{"gray", "-O", Out("quiet")};
    args.insert(args.end(), five.begin(), five.end());
    const CliRun quiet = Exec(args);
    ASSERT_EQ(quiet.code, 0);
    // With stderr redirected to a file, no progress text may appear there.
    EXPECT_EQ(quiet.err, "");  // stderr is a file here

    // Without the script tool the terminal half cannot run, so it is skipped rather than failed.
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is needed to give the program a terminal";
    // script gives the program a terminal for stderr; stdout goes to a file.
    auto onTerminal = [&](const std::vector<std::string>& inputs) {
        std::string command = Quote(LUMIVEX_CLI) + " gray -O " + Quote(Out("tty"));
        for (const std::string& input : inputs)
            command += " " + Quote(input);
        command += " >" + Quote(Out("tty.out"));
        const std::string outer = "script -qec " + Quote(command) + " /dev/null >" + Quote(Out("tty.err")) + " </dev/null";
        // With -e, script returns the child's exit status, so this also requires the run to
        // succeed.
        EXPECT_EQ(std::system(outer.c_str()), 0);
        return Slurp(Out("tty.err"));
    };
    const std::string progress = onTerminal(five);
    EXPECT_NE(progress.find("5 of 5 files"), std::string::npos) << progress;
    // The line ends with a carriage return and the ANSI erase-to-end-of-line sequence, which
    // leaves the terminal clean.
    EXPECT_EQ(progress.substr(progress.size() - 4), "\r\033[K");  // cleared at the end
    const std::string lines = Slurp(Out("tty.out"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 5);  // the report itself is unchanged
    // The same first four files stay below the threshold, so no progress count is printed.
    const std::vector<std::string> four(five.begin(), five.begin() + 4);
    EXPECT_EQ(onTerminal(four).find("of 4 files"), std::string::npos);
}
