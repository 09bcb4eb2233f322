// BMP export: byte layout, round trips, and saves that fail without harming what was there.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dib_image.h"
#include "core/file_error.h"
#include "core/messages.h"
#include "tests/support/test_images.h"

using testing_support::DataPath;
using testing_support::MakeImage;
using testing_support::MakeRandom;
using testing_support::Pixels;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Assembles a little-endian 32-bit value from four bytes. The top byte is cast to unsigned first,
// because a promoted int shifted left by 24 could overflow. For example, the bytes 0x3E, 0x04, 0,
// 0 give 1086.
std::uint32_t U32At(const Bytes& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The temporary stream is destroyed at the end of the statement, so the file is closed and
// complete before the caller goes on.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the file's bytes as text, so a test can compare it with what WriteFile put there.
std::string ReadText(const std::string& path)
{
    const Bytes bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Lists only the names directly in the folder, not those in subfolders. A set makes the comparison
// ignore order, and it shows that no temporary or stray file was left beside the target.
std::set<std::string> Entries(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Keeps the permission bits together with the set-user-id, set-group-id and sticky bits, and drops
// the file-type bits. The call follows symbolic links. If stat fails, the zero-initialised struct
// gives 0.
mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The result of one save: whether SaveAsBmp returned true, and every message raised while it ran.
struct SaveOutcome {
    bool saved = false;
    std::vector<std::string> messages;
};

// The capture is created before the save and read after it, so the outcome holds exactly the
// messages this one call produced.
SaveOutcome Save(const CDibImage& image, const std::string& path)
{
    CMessageCapture capture;
    SaveOutcome outcome;
    outcome.saved = image.SaveAsBmp(path);
    outcome.messages = capture.Messages();
    return outcome;
}

// Saves in a child process: as an ordinary user (root may write anywhere, so
// permission tests drop to "nobody" when run as root), optionally with a limit
// on the size of files the process may write.
SaveOutcome SaveInChild(const CDibImage& image, const std::string& path, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    // The child's captured messages live in its own address space, so they come back to the parent
    // as newline-separated text over this pipe.
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        // Exit code 2 is kept for setup failures: lost privileges, a limit that could not be set,
        // or a short pipe write. Codes 0 and 1 carry the save's result.
        bool ready = true;
        // Supplementary groups and the group id are dropped before the user id, because a process
        // that is no longer root may not change its groups.
        if (::geteuid() == 0)
            ready = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
        if (fileSizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            // Soft and hard limits are both set to the same value, so the child cannot raise the
            // limit again.
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ready = ready && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
        // _exit skips the exit handlers and stream flushing that the child inherited from the test
        // process. The parent alone finishes the test run.
        if (!ready)
            ::_exit(2);
        const SaveOutcome outcome = Save(image, path);
        // Each message gets a trailing newline, which the parent's splitting loop relies on to
        // find where each message ends.
        std::string text;
        for (const std::string& message : outcome.messages)
            text += message + "\n";
        if (::write(channel[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ::_exit(2);
        ::_exit(outcome.saved ? 0 : 1);
    }
    ::close(channel[1]);
    // Reading stops at end-of-file, which comes only once every write end is closed. That is why
    // the parent closes its own write end first.
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    // The wait comes after the pipe is drained, so a child with more output than the pipe holds is
    // never left blocked in write.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A setup exit (code 2) or death by a signal is reported as a test failure, not as a failed
    // save.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "child could not be set up";
    SaveOutcome outcome;
    // Only a normal exit with code 0 counts as saved.
    outcome.saved = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Splits the text at each newline. Text after the last newline would be dropped, but the child
    // ends every message with one.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        outcome.messages.push_back(text.substr(start, end - start));
    return outcome;
}

// Returns nullptr if either loading or conversion to gray fails, so callers check it with a single
// ASSERT_NE.
std::unique_ptr<CDibImage> Reload(const std::string& path)
{
    auto image = std::make_unique<CDibImage>();
    if (!image->LoadFromFile(path) || !image->ConvertToGray())
        return nullptr;
    return image;
}

// ---------------------------------------------------------------------------
// Layout

TEST(SaveAsBmp, FourByTwoExactBytes)
{
    // Width 4 needs no padding. The size is 14 + 40 header bytes, plus 256 × 4 palette bytes, plus
    // 8 pixel bytes, which is 1086. The pixels start at 1078.
    const std::string path = TempDir("bmp_write_4x2") + "/out.bmp";
    auto image = MakeImage({{1, 2, 3, 4}, {250, 251, 252, 253}});
    ASSERT_TRUE(image->SaveAsBmp(path));
    const Bytes file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 1086u);
    const Bytes headers = {
        'B', 'M', 0x3E, 0x04, 0, 0, 0, 0, 0, 0, 0x36, 0x04, 0, 0,        // bfSize 1086, bfOffBits 1078
        40,  0,   0,    0,    4, 0, 0, 0, 2, 0, 0,    0,    1, 0, 8, 0,  // size, width, height, planes, bits
        0,   0,   0,    0,    8, 0, 0, 0, 0, 0, 0,    0,    0, 0, 0, 0,  // BI_RGB, biSizeImage 8, no resolution
        0,   1,   0,    0,    0, 0, 0, 0,                                // 256 colours used, 0 important
    };
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 54), headers);
    // The palette is a gray ramp: entry i holds i, i, i and a zero reserved byte.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(Bytes(file.begin() + 54 + 4 * i, file.begin() + 58 + 4 * i),
                  (Bytes{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0}))
            << i;
    // The image's first row is the file's first stored row, and the rows are copied in buffer
    // order.
    EXPECT_EQ(Bytes(file.begin() + 1078, file.end()), (Bytes{1, 2, 3, 4, 250, 251, 252, 253}));
}

TEST(SaveAsBmp, FiveByThreePadsEachRowWithThreeZeros)
{
    // Width 5 gives a stride of (5 + 3) / 4 × 4 = 8, so each row has 3 zero bytes of padding.
    // biSizeImage is 3 × 8 = 24, and the file is 1078 + 24 = 1102 bytes.
    const std::string path = TempDir("bmp_write_5x3") + "/out.bmp";
    auto image = MakeImage({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}});
    ASSERT_TRUE(image->SaveAsBmp(path));
    const Bytes file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 1102u);
    // bfSize is at offset 2 and biSizeImage is at offset 34.
    EXPECT_EQ(U32At(file, 2), 1102u);
    EXPECT_EQ(U32At(file, 34), 24u);
    EXPECT_EQ(Bytes(file.begin() + 1078, file.end()),
              (Bytes{1, 2, 3, 4, 5, 0, 0, 0, 6, 7, 8, 9, 10, 0, 0, 0, 11, 12, 13, 14, 15, 0, 0, 0}));
}

TEST(SaveAsBmp, RoundTripsEveryPadding)
{
    const std::string dir = TempDir("bmp_write_round_trip");
    struct Size {
        int width;
        int height;
    };
    // The widths cover every value of width mod 4. A single column (1 × 7), a single row (9 × 1)
    // and a wide 301-pixel row are included.
    for (const Size size : {Size{1, 1}, Size{1, 7}, Size{2, 3}, Size{3, 3}, Size{4, 3}, Size{5, 3}, Size{6, 2}, Size{7, 2},
                            Size{8, 2}, Size{9, 4}, Size{301, 5}, Size{9, 1}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        // The seed depends on the size, so each case gets different but repeatable pixels. For 5 ×
        // 3 the seed is 158.
        auto image = MakeRandom(size.width, size.height, static_cast<unsigned>(size.width * 31 + size.height));
        const std::string path = dir + "/w" + std::to_string(size.width) + "h" + std::to_string(size.height) + ".bmp";
        ASSERT_TRUE(image->SaveAsBmp(path));
        // Rows are padded up to a multiple of 4 bytes. Width 9, for example, gives a stride of 12.
        const std::size_t stride = (size.width + 3) / 4 * 4;
        const Bytes file = ReadFileBytes(path);
        ASSERT_EQ(file.size(), 1078 + stride * size.height);
        // Every padding byte must be zero, not leftover memory.
        for (int y = 0; y < size.height; ++y)
            for (std::size_t pad = size.width; pad < stride; ++pad)
                EXPECT_EQ(file[1078 + y * stride + pad], 0);
        auto back = Reload(path);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->m_nWidth, size.width);
        EXPECT_EQ(back->m_nHeight, size.height);
        EXPECT_EQ(Pixels(*back), Pixels(*image));
    }
}

TEST(SaveAsBmp, PhotoRowsAreTheGrayBufferBottomFirst)
{
    // A width of 451 leaves 451 mod 4 = 3, so the stride is 452 and each row carries one padding
    // byte. The file is 1078 + 452 × 300 bytes.
    auto photo = Reload(DataPath("photos/chelsea_451x300.jpg"));
    ASSERT_NE(photo, nullptr);
    const std::string path = TempDir("bmp_write_photo") + "/chelsea.bmp";
    ASSERT_TRUE(photo->SaveAsBmp(path));
    const Bytes file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 1078u + 452 * 300);
    for (int y = 0; y < 300; ++y) {
        const std::uint8_t* row = file.data() + 1078 + y * 452;
        // The gray buffer is unpadded, with 451 bytes per row. Its row y becomes the file's row y
        // with no reordering, so buffer row 0 is the first row in the file, which for a positive
        // BMP height is the bottom row.
        ASSERT_TRUE(std::equal(row, row + 451, photo->m_pBits.get() + y * 451)) << "row " << y;
        ASSERT_EQ(row[451], 0);
    }
    auto back = Reload(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Pixels(*back), Pixels(*photo));
}

// ---------------------------------------------------------------------------
// Replacing files

TEST(SaveAsBmp, ReplacesAnExistingFileKeepingItsMode)
{
    // A 3-pixel row pads to 4 bytes, giving a 1082-byte file. The old mode 0640 must survive, and
    // no temporary file may remain beside the target.
    const std::string dir = TempDir("bmp_write_replace");
    const std::string path = dir + "/out.bmp";
    WriteFile(path, "old contents");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    auto image = MakeImage({{9, 8, 7}});
    ASSERT_TRUE(image->SaveAsBmp(path));
    EXPECT_EQ(ReadFileBytes(path).size(), 1082u);
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"out.bmp"}));
}

TEST(SaveAsBmp, NewFileGetsTheUsualMode)
{
    const std::string dir = TempDir("bmp_write_mode");
    // umask can only be read by setting it, so the old mask is set back at once. With mask 022,
    // the expected mode is 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    auto image = MakeImage({{1}});
    ASSERT_TRUE(image->SaveAsBmp(dir + "/new.bmp"));
    EXPECT_EQ(ModeOf(dir + "/new.bmp"), 0666u & ~mask);
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"new.bmp"}));
}

TEST(SaveAsBmp, SymbolicLinkKeepsPointingAtTheNewFile)
{
    // Saving through a link writes the file it points at and leaves the link itself in place.
    const std::string dir = TempDir("bmp_write_link");
    WriteFile(dir + "/real.bmp", "old");
    ASSERT_EQ(::symlink("real.bmp", (dir + "/link.bmp").c_str()), 0);
    auto image = MakeImage({{1, 2}});
    ASSERT_TRUE(image->SaveAsBmp(dir + "/link.bmp"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.bmp"));
    EXPECT_EQ(ReadFileBytes(dir + "/real.bmp").size(), 1082u);
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"link.bmp", "real.bmp"}));
}

TEST(SaveAsBmp, DanglingLinksAreWrittenThroughAndStayLinks)
{
    const std::string dir = TempDir("bmp_write_dangling");
    std::filesystem::create_directory(dir + "/sub");
    // A relative link target is resolved against the link's own folder, not the working directory.
    ASSERT_EQ(::symlink("sub/made.bmp", (dir + "/relative.bmp").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/absolute-target.bmp").c_str(), (dir + "/absolute.bmp").c_str()), 0);
    // A chain: the second link is relative to its own folder.
    ASSERT_EQ(::symlink("sub/second.bmp", (dir + "/first.bmp").c_str()), 0);
    // "end.bmp" is resolved inside sub, because that is where this second link lives. So first.bmp
    // ends up writing sub/end.bmp.
    ASSERT_EQ(::symlink("end.bmp", (dir + "/sub/second.bmp").c_str()), 0);
    auto image = MakeImage({{1, 2}});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"relative.bmp", "sub/made.bmp"}, {"absolute.bmp", "absolute-target.bmp"}, {"first.bmp", "sub/end.bmp"}};
    for (const auto& [link, target] : cases) {
        ASSERT_TRUE(image->SaveAsBmp(dir + "/" + link)) << link;
        EXPECT_TRUE(std::filesystem::is_symlink(dir + "/" + link)) << link;
        EXPECT_EQ(ReadFileBytes(dir + "/" + target).size(), 1082u) << link;
    }
    // Writing through the links created only the missing targets and nothing else in either
    // folder.
    EXPECT_EQ(Entries(dir),
              (std::set<std::string>{"relative.bmp", "absolute.bmp", "absolute-target.bmp", "first.bmp", "sub"}));
    EXPECT_EQ(Entries(dir + "/sub"), (std::set<std::string>{"made.bmp", "second.bmp", "end.bmp"}));

    // A loop cannot be written through and is left as it was.
    ASSERT_EQ(::symlink("loop-b.bmp", (dir + "/loop-a.bmp").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a.bmp", (dir + "/loop-b.bmp").c_str()), 0);
    const SaveOutcome outcome = Save(*image, dir + "/loop-a.bmp");
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{dir + "/loop-a.bmp contains an invalid path."});
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/loop-a.bmp"));
}

TEST(SaveAsBmp, ReplacedFileLosesSetUserAndGroupId)
{
    const std::string dir = TempDir("bmp_write_setid");
    const std::string path = dir + "/out.bmp";
    auto image = MakeImage({{9, 8, 7}});
    // Each pair is the mode before and the expected mode after. Set-user-id and set-group-id are
    // cleared, singly or together, while the other bits stay the same.
    for (const auto& [before, after] : std::vector<std::pair<mode_t, mode_t>>{{04755, 0755}, {02750, 0750}, {06711, 0711}}) {
        WriteFile(path, "old contents");
        ASSERT_EQ(::chmod(path.c_str(), before), 0);
        ASSERT_TRUE(image->SaveAsBmp(path));
        EXPECT_EQ(ModeOf(path), after) << std::oct << before;
    }
}

// ---------------------------------------------------------------------------
// Failures: a message naming the path, false, and nothing changed on disk.

TEST(SaveAsBmp, OpenFailuresReportTheirCause)
{
    const std::string dir = TempDir("bmp_write_failures");
    WriteFile(dir + "/plain.txt", "not a folder");
    std::filesystem::create_directory(dir + "/folder.bmp");
    struct Case {
        std::string path;
        std::string message;
    };
    // In order: a missing parent folder, a path through a plain file, a folder as the target (with
    // and without a trailing slash), and a final name 304 bytes long.
    const std::vector<Case> cases = {
        {dir + "/missing/out.bmp", dir + "/missing/out.bmp was not found."},
        {dir + "/plain.txt/out.bmp", dir + "/plain.txt/out.bmp contains an invalid path."},
        {dir + "/folder.bmp", "Access to " + dir + "/folder.bmp was denied."},
        {dir + "/folder.bmp/", "Access to " + dir + "/folder.bmp/ was denied."},
        {dir + "/" + std::string(300, 'x') + ".bmp", dir + "/" + std::string(300, 'x') + ".bmp contains an invalid path."},
    };
    auto image = MakeImage({{1, 2, 3}});
    for (const Case& c : cases) {
        const SaveOutcome outcome = Save(*image, c.path);
        EXPECT_FALSE(outcome.saved) << c.path;
        EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
    }
    // None of the failed saves created a file, changed the folder or overwrote the plain file.
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"plain.txt", "folder.bmp"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/folder.bmp"));
    EXPECT_EQ(ReadText(dir + "/plain.txt"), "not a folder");
}

TEST(SaveAsBmp, UnwritableFolderKeepsTheExistingFile)
{
    // The file itself is writable, but no new file can be made beside it.
    const std::string dir = TempDir("bmp_write_readonly_dir");
    const std::string path = dir + "/out.bmp";
    WriteFile(path, "precious");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    // The folder is set to 0555, while the file stays writable. The save is run as a non-root
    // child, since root would bypass these permission bits.
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    auto image = MakeImage({{1, 2, 3}});
    const SaveOutcome outcome = SaveInChild(*image, path);
    ::chmod(dir.c_str(), 0755);
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"Access to " + path + " was denied."});
    EXPECT_EQ(ReadText(path), "precious");
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"out.bmp"}));
}

TEST(SaveAsBmp, ReadOnlyFileIsNotReplaced)
{
    const std::string dir = TempDir("bmp_write_readonly_file");
    const std::string path = dir + "/out.bmp";
    WriteFile(path, "precious");
    // The folder is writable, so a new file could be made and renamed over the target. The save
    // still refuses, because the target itself is read-only.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    auto image = MakeImage({{1, 2, 3}});
    const SaveOutcome outcome = SaveInChild(*image, path);
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"Access to " + path + " was denied."});
    EXPECT_EQ(ReadText(path), "precious");
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"out.bmp"}));
}

TEST(SaveAsBmp, WriteFailureLeavesTheOldFileAndNoTemporary)
{
    const std::string dir = TempDir("bmp_write_write_failure");
    const std::string path = dir + "/out.bmp";
    WriteFile(path, "precious");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    auto image = MakeRandom(100, 100, 7);
    // The headers and palette take 1078 bytes and the rows 100 × 100, so writing crosses the
    // 4000-byte limit partway through the pixels. EFBIG is expected to show as the unknown-error
    // wording.
    const SaveOutcome outcome = SaveInChild(*image, path, 4000);  // dies in the pixel rows
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"An unknown error occurred while accessing " + path + "."});
    EXPECT_EQ(ReadText(path), "precious");
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"out.bmp"}));
}

TEST(SaveAsBmp, ImageWithoutGrayFaceWritesNothing)
{
    const std::string dir = TempDir("bmp_write_empty");
    // A default-constructed image has no gray data. The save fails without raising any message and
    // without creating any file.
    CDibImage image;
    const SaveOutcome outcome = Save(image, dir + "/out.bmp");
    EXPECT_FALSE(outcome.saved);
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(FileErrorText, FrameworkWordingPerCause)
{
    const std::string p = "C/x.bmp";
    // Several errno values share one wording. Any code that is not listed, including EFBIG and 0,
    // falls back to the unknown-error text.
    const std::vector<std::pair<int, std::string>> cases = {
        {ENOENT, "C/x.bmp was not found."},
        {EACCES, "Access to C/x.bmp was denied."},
        {EPERM, "Access to C/x.bmp was denied."},
        {EROFS, "Access to C/x.bmp was denied."},
        {ENOSPC, "Disk full while accessing C/x.bmp."},
        {EDQUOT, "Disk full while accessing C/x.bmp."},
        {EMFILE, "C/x.bmp could not be opened because there are too many open files."},
        {ENFILE, "C/x.bmp could not be opened because there are too many open files."},
        {ENOTDIR, "C/x.bmp contains an invalid path."},
        {ENAMETOOLONG, "C/x.bmp contains an invalid path."},
        {EINVAL, "C/x.bmp contains an invalid path."},
        {EIO, "A hardware I/O error was reported while accessing C/x.bmp."},
        {EBADF, "An invalid file handle was associated with C/x.bmp."},
        {ETXTBSY, "A sharing violation occurred while accessing C/x.bmp."},
        {ENOLCK, "A locking violation occurred while accessing C/x.bmp."},
        {EFBIG, "An unknown error occurred while accessing C/x.bmp."},
        {0, "An unknown error occurred while accessing C/x.bmp."},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(FileErrorText(error, p), text) << error;
    // The path is inserted literally: a "%1" inside it is not treated as a placeholder.
    EXPECT_EQ(FileErrorText(ENOENT, "100%1.bmp"), "100%1.bmp was not found.");  // %1 in the path stays
}

}  // namespace
