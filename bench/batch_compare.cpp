// lumivex_batch_compare: a folder of camera-sized colour JPEGs through
// lumivex-cli -O DIR end to end (start, read, command, write), against the
// same job written with OpenCV's C++ API in one process: for each file
// imread(IMREAD_GRAYSCALE), the nearest operation, imwrite as BMP.
//
// Usage: lumivex_batch_compare [--files N] [--reps N] [--command ghe|clhe|unsharp] [--markdown]
//   --files N     JPEGs in the folder (default 12, 3000 x 2000, quality 90)
//   --reps N      timed rounds (default 3); each round runs every job once, in turn
//   --command     the command (default ghe)
//   --markdown    print the README table on stdout; the console table goes to stderr
//
// Each figure is the median over the rounds of the wall time of the whole job.
// lumivex-cli runs as the user runs it, a process per job: once with one file
// at a time (each operation on every core, as before batches ran files at
// once) and once with its default of several files at once. OpenCV uses every
// core inside its operations (cv::setNumThreads default) and reads the files
// one after another, as such a loop is usually written. Both write BMP.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

extern char** environ;

namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor time (user + system) of this process or of its waited-for children.
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall and processor seconds of one run of a job.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

// A photo-like colour picture: smooth colour fields, edges, texture and noise.
cv::Mat MakeColourPhoto(int width, int height, int seed)
{
    cv::Mat small(height / 50, width / 50, CV_8UC3);
    cv::RNG rng(static_cast<std::uint64_t>(seed) * 7919 + 1);
    rng.fill(small, cv::RNG::UNIFORM, 20, 235);
    cv::Mat photo;
    cv::resize(small, photo, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    for (int i = 0; i < 60; ++i) {
        const cv::Point a(rng.uniform(0, width), rng.uniform(0, height));
        const cv::Scalar colour(rng.uniform(0, 255), rng.uniform(0, 255), rng.uniform(0, 255));
        cv::circle(photo, a, rng.uniform(20, 300), colour, rng.uniform(2, 12), cv::LINE_AA);
    }
    cv::Mat noise(height, width, CV_16SC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 6);
    photo.convertTo(photo, CV_16SC3);
    photo += noise;
    photo.convertTo(photo, CV_8UC3);
    return photo;
}

int RunProcess(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void OpenCvOperation(const std::string& command, const cv::Mat& gray, cv::Mat& out)
{
    if (command == "clhe") {
        static thread_local cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(40.0, cv::Size(8, 8));
        clahe->apply(gray, out);
    } else if (command == "unsharp") {
        cv::Mat blurred;
        cv::blur(gray, blurred, cv::Size(35, 35));
        cv::addWeighted(gray, 3.0, blurred, -2.0, 0.0, out);
    } else {
        cv::equalizeHist(gray, out);
    }
}

const char* OpenCvPeer(const std::string& command)
{
    if (command == "clhe")
        return "CLAHE 8 x 8 tiles, clip 40";
    if (command == "unsharp")
        return "blur 35 + addWeighted";
    return "equalizeHist";
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int files = 12;
    int reps = 3;
    bool markdown = false;
    std::string command = "ghe";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--markdown") {
            markdown = true;
        } else if ((arg == "--files" || arg == "--reps") && i + 1 < argc) {
            const int n = std::atoi(argv[++i]);
            if (n < 1) {
                std::fprintf(stderr, "%s needs a positive number\n", arg.c_str());
                return 2;
            }
            (arg == "--files" ? files : reps) = n;
        } else if (arg == "--command" && i + 1 < argc) {
            command = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: lumivex_batch_compare [--files N] [--reps N] [--command ghe|clhe|unsharp] [--markdown]\n");
            return 2;
        }
    }
    std::FILE* console = markdown ? stderr : stdout;
    const int width = 3000;
    const int height = 2000;

    const fs::path root = fs::temp_directory_path() / ("lumivex_batch_" + std::to_string(::getpid()));
    fs::create_directories(root / "in");
    std::vector<std::string> inputs;
    std::uintmax_t bytes = 0;
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "photo%02d.jpg", i);
        const std::string path = (root / "in" / name).string();
        cv::imwrite(path, MakeColourPhoto(width, height, i), {cv::IMWRITE_JPEG_QUALITY, 90});
        inputs.push_back(path);
        bytes += fs::file_size(path);
    }
    std::fprintf(console, "%d colour JPEGs of %d x %d, %.1f MB in all; command %s; %d rounds\n", files, width, height,
                 static_cast<double>(bytes) / 1e6, command.c_str(), reps);

    auto lumivex = [&](const std::string& filesAtOnce) {
        const fs::path out = root / "out";
        fs::remove_all(out);
        std::vector<std::string> args{LUMIVEX_CLI_PATH, command, "-O", out.string()};
        if (!filesAtOnce.empty()) {
            args.push_back("--files-at-once");
            args.push_back(filesAtOnce);
        }
        args.insert(args.end(), inputs.begin(), inputs.end());
        const double cpu = CpuSeconds(RUSAGE_CHILDREN);
        const auto start = std::chrono::steady_clock::now();
        const int code = RunProcess(args);
        const Timing timing{Seconds(start), CpuSeconds(RUSAGE_CHILDREN) - cpu};
        if (code != 0) {
            std::fprintf(stderr, "lumivex-cli failed (%d)\n", code);
            std::exit(1);
        }
        return timing;
    };
    auto opencv = [&] {
        const fs::path out = root / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        const double cpu = CpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        cv::Mat result;
        for (const std::string& input : inputs) {
            const cv::Mat gray = cv::imread(input, cv::IMREAD_GRAYSCALE);
            OpenCvOperation(command, gray, result);
            cv::imwrite((out / (fs::path(input).stem().string() + ".bmp")).string(), result);
        }
        return Timing{Seconds(start), CpuSeconds(RUSAGE_SELF) - cpu};
    };

    // A warm-up round brings the files and both programs into the page cache.
    lumivex("1");
    opencv();
    std::vector<double> oneWall, oneCpu, manyWall, manyCpu, cvWall, cvCpu;
    for (int r = 0; r < reps; ++r) {
        const Timing one = lumivex("1");
        const Timing many = lumivex("");
        const Timing peer = opencv();
        oneWall.push_back(one.wall);
        oneCpu.push_back(one.cpu);
        manyWall.push_back(many.wall);
        manyCpu.push_back(many.cpu);
        cvWall.push_back(peer.wall);
        cvCpu.push_back(peer.cpu);
    }
    fs::remove_all(root);

    const double one = Median(oneWall);
    const double many = Median(manyWall);
    const double peer = Median(cvWall);
    const unsigned cores = std::thread::hardware_concurrency();
    std::fprintf(console, "%-44s %10s %12s %10s\n", "job", "total (s)", "per file (ms)", "CPU (s)");
    std::fprintf(console, "%-44s %10.2f %12.1f %10.2f\n", "lumivex-cli, one file at a time", one, 1000 * one / files,
                 Median(oneCpu));
    std::fprintf(console, "%-44s %10.2f %12.1f %10.2f\n", "lumivex-cli, default (several at once)", many, 1000 * many / files,
                 Median(manyCpu));
    std::fprintf(console, "%-44s %10.2f %12.1f %10.2f\n", "OpenCV loop (imread gray, op, imwrite)", peer, 1000 * peer / files,
                 Median(cvCpu));
    std::fprintf(console, "batch speed-up over one at a time: %.2f x; OpenCV / batch: %.2f x (%u cores)\n", one / many,
                 peer / many, cores);
    if (markdown) {
        std::printf("| job | total (s) | per file (ms) | processor time (s) | time / batch |\n|---|--:|--:|--:|--:|\n");
        std::printf("| `lumivex-cli %s -O DIR --files-at-once 1` (one file at a time) | %.2f | %.1f | %.2f | %.2f |\n",
                    command.c_str(), one, 1000 * one / files, Median(oneCpu), one / many);
        std::printf("| `lumivex-cli %s -O DIR` (default: %u at once) | %.2f | %.1f | %.2f | 1.00 |\n", command.c_str(),
                    std::min<unsigned>(std::max(cores, 1u), 4), many, 1000 * many / files, Median(manyCpu));
        std::printf("| OpenCV loop: `imread` gray, %s, `imwrite` BMP | %.2f | %.1f | %.2f | %.2f |\n", OpenCvPeer(command),
                    peer, 1000 * peer / files, Median(cvCpu), peer / many);
    }
    return 0;
}
