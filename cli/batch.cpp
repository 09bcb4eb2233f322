#include "cli/batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "core/message_texts.h"
#include "core/messages.h"
#include "core/parallel.h"

namespace {

// Images in memory at once stay few even on machines with many cores; the
// operations then use the cores that are left.
constexpr int kMaxFilesAtOnce = 4;

// More files than this get a progress line.
constexpr std::size_t kProgressAbove = 4;

struct FileResult {
    BatchOutcome outcome;
    std::vector<std::string> messages;
};

// The messages of the file this thread is working on.
thread_local std::vector<std::string>* t_messages = nullptr;
thread_local const BatchFile* t_file = nullptr;

FileResult RunOne(const BatchFile& file, const std::function<BatchOutcome(const BatchFile&)>& process)
{
    FileResult result;
    t_messages = &result.messages;
    t_file = &file;
    try {
        result.outcome = process(file);
    } catch (const std::bad_alloc&) {
        ShowMessage(msg::kOutOfMemory);
        result.outcome.code = 3;
    }
    t_messages = nullptr;
    t_file = nullptr;
    return result;
}

class CProgress {
public:
    explicit CProgress(std::size_t total) : m_total(total), m_shown(total > kProgressAbove && ::isatty(STDERR_FILENO) == 1) {}

    void Show(std::size_t done)
    {
        if (m_shown)
            std::fprintf(stderr, "\r%zu of %zu files", done, m_total);
    }
    // Clears the line before other text goes to stderr.
    void Clear()
    {
        if (m_shown)
            std::fputs("\r\033[K", stderr);
    }

private:
    std::size_t m_total;
    bool m_shown;
};

void Emit(const FileResult& result)
{
    for (const std::string& message : result.messages)
        std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::fputs(result.outcome.report.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int BatchFilesAtOnce(int requested, std::size_t fileCount, int threads)
{
    const int wanted = requested > 0 ? requested : std::clamp(threads, 1, kMaxFilesAtOnce);
    return static_cast<int>(std::clamp<std::size_t>(fileCount, 1, static_cast<std::size_t>(std::max(1, wanted))));
}

int RunBatch(const std::vector<BatchFile>& files, int filesAtOnce, int threads,
             const std::function<BatchOutcome(const BatchFile&)>& process)
{
    // Messages name the file they are about, so a long batch stays readable;
    // one shown outside any file's work goes straight out.
    std::mutex outputMutex;
    const MessageHandler previous = SetMessageHandler([&outputMutex](const std::string& text) {
        if (t_messages) {
            t_messages->push_back(t_file->input + ": " + text);
            return;
        }
        std::lock_guard lock(outputMutex);
        std::fprintf(stderr, "%s\n", text.c_str());
    });
    const int previousThreads = WorkerThreadCount();
    SetWorkerThreadCount(std::max(1, threads / std::max(1, filesAtOnce)));

    CProgress progress(files.size());
    int worst = 0;
    auto report = [&](const FileResult& result, std::size_t done) {
        std::lock_guard lock(outputMutex);
        progress.Clear();
        Emit(result);
        worst = std::max(worst, result.outcome.code);
        progress.Show(done);
    };

    // Workers take the next file as they finish one; the results wait here,
    // small texts only, until every file before them has printed.
    std::vector<std::optional<FileResult>> results(files.size());
    std::atomic<std::size_t> next{0};
    std::mutex resultsMutex;
    std::condition_variable finished;
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            FileResult result = RunOne(files[i], process);
            std::lock_guard lock(resultsMutex);
            results[i] = std::move(result);
            finished.notify_one();
        }
    };
    std::vector<std::thread> workers;
    for (int w = 0; filesAtOnce > 1 && w < filesAtOnce; ++w) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the workers that did start share the files
        }
    }

    if (workers.empty()) {
        // One file at a time, on this thread: each is reported as soon as it is done.
        for (std::size_t i = 0; i < files.size(); ++i)
            report(RunOne(files[i], process), i + 1);
    } else {
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::unique_lock lock(resultsMutex);
            finished.wait(lock, [&] { return results[i].has_value(); });
            FileResult result = std::move(*results[i]);
            results[i].reset();
            lock.unlock();
            report(result, i + 1);
        }
        for (std::thread& worker : workers)
            worker.join();
    }

    progress.Clear();
    SetWorkerThreadCount(previousThreads);
    SetMessageHandler(previous);
    return worst;
}
