// The batch runner of lumivex-cli -O DIR: several files at once, reported in input order.
//
// The files are planned before any runs (their output names are decided in
// input order by the caller), then up to filesAtOnce of them are read,
// processed and written at the same time, each on a thread of its own. What a
// file prints is held until every file before it has printed: its messages
// (stderr, each as "INPUT: text") and then its report (stdout), so the output
// is the same, byte for byte, whatever the number of files at once. At most
// filesAtOnce images are in memory at a time, whatever the number of files.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct BatchFile {
    std::string input;
    std::string output;
};

struct BatchOutcome {
    int code = 0;        // the file's exit code
    std::string report;  // what goes to stdout for it (its line or JSON object)
};

// How many files a batch of fileCount files runs at once: requested when
// given (> 0), else as many as there are worker threads, at most four (each
// holds a few whole images); never more than the files.
int BatchFilesAtOnce(int requested, std::size_t fileCount, int threads);

// Runs process on every file, filesAtOnce at a time. While it runs, each
// operation uses threads / filesAtOnce worker threads (at least one), so the
// batch as a whole uses about threads cores; results do not depend on the
// thread count. Messages process shows through ShowMessage are collected per
// file. A progress line ("N of M files") is kept on stderr while more than
// four files run and stderr is a terminal. Returns the highest code.
int RunBatch(const std::vector<BatchFile>& files, int filesAtOnce, int threads,
             const std::function<BatchOutcome(const BatchFile&)>& process);
