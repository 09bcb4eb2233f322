// PNG, TIFF and PBM/PGM/PPM: import of every layout against the gray rule,
// the Netpbm reader's rules on small literal files, and the PNG and TIFF writers.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dib_image.h"
#include "core/image_file_type.h"
#include "core/messages.h"
#include "core/sample_widen.h"
#include "tests/support/test_images.h"

using testing_support::DataPath;
using testing_support::MakePhotoLike;
using testing_support::MakeRandom;
using testing_support::Pixels;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace {

// Loads from the test data folder and converts to gray; a failure in either step gives nullptr, so
// callers see one null result for both.
std::unique_ptr<CDibImage> LoadGray(const std::string& relative)
{
    auto image = std::make_unique<CDibImage>();
    if (!image->LoadFromFile(DataPath(relative)) || !image->ConvertToGray())
        return nullptr;
    return image;
}

// Like LoadGray but decodes from memory, bounded by the string's size, so embedded zero bytes in a
// literal are part of the file.
std::unique_ptr<CDibImage> LoadBytes(const std::string& bytes)
{
    auto image = std::make_unique<CDibImage>();
    if (!image->LoadFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) || !image->ConvertToGray())
        return nullptr;
    return image;
}

// ---------------------------------------------------------------------------
// Every file of tests/data/formats against the gray rule
//
// The files hold one 121 x 79 crop in many layouts; make_formats.py builds
// their samples so that the sample rule brings each back to known levels:
// the gray of the reference BMP, or of a palette BMP, or those levels cut to
// 1, 2 or 4 bits and widened again.

enum class Expect { Gray, Bits1, Bits2, Bits4, Palette256, Palette16, Lossy };

struct FormatCase {
    const char* file;
    Expect expect;
};

// Names each parameterised case by its file in test output instead of a dump of the struct's
// bytes.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.file;
}

// Palette layouts compare with their palette BMP. Every other layout starts from the 24-bit
// reference's gray, keeps the top 1, 2 or 4 bits and widens them with the sample rule: for 2 bits,
// level 200 becomes 200 >> 6 = 3 and then WidenSample(3, 3) = 255.
std::vector<std::uint8_t> Expected(Expect expect)
{
    switch (expect) {
    case Expect::Palette256:
        return Pixels(*LoadGray("formats/ref_pal256.bmp"));
    case Expect::Palette16:
        return Pixels(*LoadGray("formats/ref_pal16.bmp"));
    default:
        break;
    }
    std::vector<std::uint8_t> levels = Pixels(*LoadGray("formats/ref_rgb24.bmp"));
    const int bits = expect == Expect::Bits1 ? 1 : expect == Expect::Bits2 ? 2 : expect == Expect::Bits4 ? 4 : 8;
    for (std::uint8_t& v : levels)
        v = WidenSample(v >> (8 - bits), (1u << bits) - 1);
    return levels;
}

class FormatFile : public ::testing::TestWithParam<FormatCase> {};

// Every layout must decode to 121 x 79 and match its expected levels exactly; only the
// JPEG-compressed TIFFs are held to a quality bound instead.
TEST_P(FormatFile, FollowsTheGrayRule)
{
    const FormatCase& c = GetParam();
    auto image = LoadGray(std::string("formats/") + c.file);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->m_nWidth, 121);
    ASSERT_EQ(image->m_nHeight, 79);
    const std::vector<std::uint8_t> expected = Expected(c.expect);
    const std::vector<std::uint8_t> got = Pixels(*image);
    if (c.expect != Expect::Lossy) {
        // Comparing with == keeps a failure from printing two vectors of 9559 levels.
        EXPECT_TRUE(got == expected);
        return;
    }
    // JPEG inside TIFF: the loss of quality 90, nothing more.
    double sum = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        sum += (double(got[i]) - expected[i]) * (double(got[i]) - expected[i]);
    // Peak signal-to-noise ratio, 10 log10(255 squared / mean squared error); above 32 dB means
    // the mean squared error stays under about 41.
    EXPECT_GT(10 * std::log10(255.0 * 255.0 / (sum / got.size())), 32.0);
}

// One row per file in the formats folder; the Expect value picks how that file's reference levels
// are built.
const FormatCase kFormatFiles[] = {
    {"png_gray1.png", Expect::Bits1},
    {"png_gray1_interlaced.png", Expect::Bits1},
    {"png_gray2.png", Expect::Bits2},
    {"png_gray4.png", Expect::Bits4},
    {"png_gray8.png", Expect::Gray},
    {"png_gray8_trns.png", Expect::Gray},
    {"png_gray8_alpha.png", Expect::Gray},
    {"png_gray16.png", Expect::Gray},
    {"png_gray16_alpha.png", Expect::Gray},
    {"png_gray16_interlaced.png", Expect::Gray},
    {"png_rgb8.png", Expect::Gray},
    {"png_rgb8_interlaced.png", Expect::Gray},
    {"png_rgb16.png", Expect::Gray},
    {"png_rgba8.png", Expect::Gray},
    {"png_rgba16.png", Expect::Gray},
    {"png_pal8.png", Expect::Palette256},
    {"png_pal8_trns.png", Expect::Palette256},
    {"png_pal4.png", Expect::Palette16},
    {"tif_gray1.tif", Expect::Bits1},
    {"tif_gray1_g4.tif", Expect::Bits1},
    {"tif_gray8.tif", Expect::Gray},
    {"tif_gray8_lzw.tif", Expect::Gray},
    {"tif_gray8_packbits.tif", Expect::Gray},
    {"tif_gray8_deflate_be.tif", Expect::Gray},
    {"tif_gray8_deflate_tiled.tif", Expect::Gray},
    {"tif_gray8_miniswhite.tif", Expect::Gray},
    {"tif_gray8_two_pages.tif", Expect::Gray},
    {"tif_gray8_jpeg.tif", Expect::Lossy},
    {"tif_gray16.tif", Expect::Gray},
    {"tif_gray16_lzw_tiled_be.tif", Expect::Gray},
    {"tif_rgb8.tif", Expect::Gray},
    {"tif_rgb8_separate_deflate.tif", Expect::Gray},
    {"tif_rgba8_packbits.tif", Expect::Gray},
    {"tif_rgb8_jpeg.tif", Expect::Lossy},
    {"tif_rgb8_jpeg_ycbcr.tif", Expect::Lossy},
    {"tif_rgb16.tif", Expect::Gray},
    {"tif_rgb16_separate_tiled_deflate_be.tif", Expect::Gray},
    {"tif_pal8.tif", Expect::Palette256},
    {"tif_pal8_lzw_be.tif", Expect::Palette256},
    {"tif_pal8_colormap257.tif", Expect::Palette256},
    {"pbm_p1_ascii.pbm", Expect::Bits1},
    {"pbm_p4.pbm", Expect::Bits1},
    {"pgm_p2_ascii.pgm", Expect::Gray},
    {"pgm_p2_maxval765.pgm", Expect::Gray},
    {"pgm_p5.pgm", Expect::Gray},
    {"pgm_p5_16bit.pgm", Expect::Gray},
    {"ppm_p3_ascii.ppm", Expect::Gray},
    {"ppm_p6.ppm", Expect::Gray},
    {"ppm_p6_16bit.ppm", Expect::Gray},
};

INSTANTIATE_TEST_SUITE_P(Formats, FormatFile, ::testing::ValuesIn(kFormatFiles));

TEST(FormatFiles, EveryLayoutIsChecked)
{
    // The three references and every layout: a file added without a row escapes.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DataPath("formats")))
        files += entry.is_regular_file() ? 1 : 0;
    // The three reference BMPs have no row, hence the added 3.
    EXPECT_EQ(files, std::size(kFormatFiles) + 3);
}

TEST(FormatFiles, ContentChoosesTheDecoder)
{
    // coins.png as it is, named .bmp: the coins photo's columns 41..342.
    auto png = LoadGray("misnamed/png_named.bmp");
    auto bmp = LoadGray("photos/coins_302x303.bmp");
    ASSERT_NE(png, nullptr);
    ASSERT_NE(bmp, nullptr);
    // The PNG is wider: its column 41 + x must equal the BMP's column x on all 303 rows, which
    // holds only if the content, not the .bmp name, chose the decoder.
    for (int y = 0; y < 303; ++y)
        for (int x = 0; x < 302; ++x)
            ASSERT_EQ(png->GetPixel(41 + x, y), bmp->GetPixel(x, y)) << x << "," << y;
}

// ---------------------------------------------------------------------------
// The sample rule

TEST(SampleWiden, RoundsHalvesUp)
{
    // For 16-bit samples the rule is (v + 128) / 257, that is v x 255 / 65535 rounded half up,
    // checked for all 65536 values.
    for (std::uint32_t v = 0; v <= 65535; ++v)
        ASSERT_EQ(WidenSample(v, 65535), (v + 128) / 257) << v;
    EXPECT_EQ(WidenSample(1, 2), 128);  // 127.5
    EXPECT_EQ(WidenSample(1, 10), 26);  // 25.5
    EXPECT_EQ(WidenSample(3, 3), 255);
    EXPECT_EQ(WidenSample(7, 15), 119);
    EXPECT_EQ(WidenSample(0, 1), 0);
}

// ---------------------------------------------------------------------------
// Netpbm rules on literal files (buffer row 0 is the bottom row)

struct PnmCase {
    // The name labels the case in output; the bytes hold the whole file, built with an explicit
    // length where binary raster bytes follow the header.
    const char* name;
    std::string bytes;
    std::vector<std::uint8_t> levels;  // buffer order; empty: refused
};

void PrintTo(const PnmCase& c, std::ostream* os)
{
    *os << c.name;
}

class PnmLiteral : public ::testing::TestWithParam<PnmCase> {};

TEST_P(PnmLiteral, DecodesOrIsRefused)
{
    CMessageCapture capture;
    const PnmCase& c = GetParam();
    auto image = LoadBytes(c.bytes);
    if (c.levels.empty()) {
        EXPECT_EQ(image, nullptr);
        return;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Pixels(*image), c.levels);
}

// In the first case the text rows 101 and 010 (the second split by a comment) give 0,255,0 and
// 255,0,255 since a 1 is black; stored bottom first they read 255,0,255,0,255,0. With maxval 2,
// sample 1 is 127.5 and rounds up to 128; with maxval 65535, 32767 gives 127 and 32896 gives 128.
const PnmCase kPnmLiterals[] = {
    {"P1 digits run together, comments", "P1\n# c\n3 2 # size\n101\n0#x\n10\n", {255, 0, 255, 0, 255, 0}},
    {"P4 row padding", std::string("P4 3 2\n\xA0\x40", 10), {255, 0, 255, 0, 255, 0}},
    {"P2 maxval 2, halves up", "P2 3 1 2 0 1 2", {0, 128, 255}},
    {"P2 maxval 65535", "P2 2 1 65535 32767 32896", {127, 128}},
    {"P5 16-bit big-endian", std::string("P5 2 1 65535\n\x01\x00\xFF\xFF", 17), {1, 255}},
    {"P3 colours weighed", "P3 3 1 255  255 0 0  0 255 0  0 0 255", {77, 150, 28}},
    {"P6 maxval 1", std::string("P6 1 1 1\n\x01\x01\x00", 12), {227}},
    {"trailing bytes ignored", std::string("P5 1 1 255\n\x07rest", 15), {7}},
    {"sample above maxval", "P2 1 1 9 10", {}},
    {"maxval 0", "P2 1 1 0 0", {}},
    {"maxval above 65535", "P2 1 1 65536 0", {}},
    {"width 0", "P2 0 1 255", {}},
    {"letters in the raster", "P2 2 1 255 1 x", {}},
    {"binary raster cut short", std::string("P5 2 2 255\n\x01\x02\x03", 14), {}},
    {"no separator after maxval", std::string("P5 1 1 255", 10), {}},
    {"absurd size", "P5 99999999 99999999 255\n", {}},
    {"number that does not fit", "P2 99999999999 1 255 0", {}},
    {"ASCII bitmap digit 2", "P1 1 1 2", {}},
};

INSTANTIATE_TEST_SUITE_P(Pnm, PnmLiteral, ::testing::ValuesIn(kPnmLiterals));

// ---------------------------------------------------------------------------
// Writers

struct WriterCase {
    // The written file must begin with the first magicBytes bytes of magic; the count is explicit
    // because the TIFF literal holds a zero byte.
    const char* name;
    ImageFileType type;
    const char* magic;
    std::size_t magicBytes;
};

void PrintTo(const WriterCase& c, std::ostream* os)
{
    *os << c.name;
}

class Writer : public ::testing::TestWithParam<WriterCase> {};

TEST_P(Writer, RoundTripsEverySize)
{
    const WriterCase& c = GetParam();
    const std::string dir = TempDir(std::string("writer_") + c.name);
    // Each size is saved with no messages, checked for its signature, reloaded and compared level
    // for level; the seed width * 31 + height gives each size its own random content.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {5, 3}, {451, 300}, {2000, 3}, {3, 700}}) {
        auto image = MakeRandom(width, height, static_cast<unsigned>(width * 31 + height));
        const std::string path = dir + "/out" + std::string(ImageFileExtension(c.type));
        CMessageCapture capture;
        ASSERT_TRUE(image->SaveAs(path, c.type)) << width << "x" << height;
        EXPECT_TRUE(capture.Messages().empty());
        const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
        ASSERT_GE(bytes.size(), c.magicBytes);
        EXPECT_EQ(std::memcmp(bytes.data(), c.magic, c.magicBytes), 0);
        CDibImage reread;
        ASSERT_TRUE(reread.LoadFromFile(path) && reread.ConvertToGray());
        EXPECT_EQ(reread.m_nWidth, width);
        EXPECT_EQ(reread.m_nHeight, height);
        EXPECT_TRUE(Pixels(reread) == Pixels(*image)) << width << "x" << height;
    }
}

// A failed save must leave an existing file at the path untouched and create nothing else in the
// folder.
TEST_P(Writer, FailureLeavesTheExistingFileAndNoTemporary)
{
    const WriterCase& c = GetParam();
    const std::string dir = TempDir(std::string("writer_fail_") + c.name);
    const std::string path = dir + "/kept" + std::string(ImageFileExtension(c.type));
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("old", f);
        std::fclose(f);
    }
    auto image = MakePhotoLike(40, 30, 3);
    // A folder where the file would go: the message of the BMP writer.
    CMessageCapture capture;
    EXPECT_FALSE(image->SaveAs(dir, c.type));
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0], "Access to " + dir + " was denied.");
    // Root ignores file permissions, so the read-only case runs only for other users; there the
    // save must fail with the access-denied message and the three bytes of the old file must
    // survive.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        EXPECT_FALSE(image->SaveAs(path, c.type));
        EXPECT_EQ(capture.Messages().back(), "Access to " + path + " was denied.");
        EXPECT_EQ(ReadFileBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    }
    // A missing folder.
    EXPECT_FALSE(image->SaveAs(dir + "/no/such" + std::string(ImageFileExtension(c.type)), c.type));
    EXPECT_EQ(capture.Messages().back(), dir + "/no/such" + std::string(ImageFileExtension(c.type)) + " was not found.");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir))
        ++files;
    // The only entry left is the original kept file: no temporary from any of the three failed
    // saves.
    EXPECT_EQ(files, 1u);
}

// Saving through a symbolic link must write the target, leave the link a link and keep the
// target's 0640 mode.
TEST_P(Writer, FollowsASymbolicLinkAndKeepsTheMode)
{
    const WriterCase& c = GetParam();
    const std::string dir = TempDir(std::string("writer_link_") + c.name);
    const std::string target = dir + "/target" + std::string(ImageFileExtension(c.type));
    const std::string link = dir + "/link" + std::string(ImageFileExtension(c.type));
    std::FILE* f = std::fopen(target.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    auto image = MakePhotoLike(17, 9, 5);
    ASSERT_TRUE(image->SaveAs(link, c.type));
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    CDibImage reread;
    ASSERT_TRUE(reread.LoadFromFile(target) && reread.ConvertToGray());
    EXPECT_TRUE(Pixels(reread) == Pixels(*image));
}

// Each writer's file type with the leading bytes its files must start with.
const WriterCase kWriters[] = {
    {"png", ImageFileType::Png, "\x89PNG\r\n\x1a\n", 8},
    {"tiff", ImageFileType::Tiff, "II*\0", 4},
    {"bmp", ImageFileType::Bmp, "BM", 2},
};

INSTANTIATE_TEST_SUITE_P(Writers, Writer, ::testing::ValuesIn(kWriters));

// The type comes from the last extension of the final path part, in any case: .tif and .TIFF both
// give Tiff, while folder.png/name and .bmpx give none; Tiff is written with .tif.
TEST(ImageFileType, ComesFromTheExtension)
{
    EXPECT_EQ(ImageFileTypeOfName("a.bmp"), ImageFileType::Bmp);
    EXPECT_EQ(ImageFileTypeOfName("dir/A.PNG"), ImageFileType::Png);
    EXPECT_EQ(ImageFileTypeOfName("x.y.tif"), ImageFileType::Tiff);
    EXPECT_EQ(ImageFileTypeOfName("scan.TIFF"), ImageFileType::Tiff);
    EXPECT_EQ(ImageFileTypeOfName("photo.jpg"), std::nullopt);
    EXPECT_EQ(ImageFileTypeOfName("noextension"), std::nullopt);
    EXPECT_EQ(ImageFileTypeOfName("folder.png/name"), std::nullopt);
    EXPECT_EQ(ImageFileTypeOfName("a.bmpx"), std::nullopt);
    EXPECT_EQ(ImageFileExtension(ImageFileType::Tiff), ".tif");
}

}  // namespace
