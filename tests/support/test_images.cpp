/*
 * Builds gray CDibImage fixtures for the tests and reads their pixels back, with helpers for data
 * paths, the project version, scratch directories and whole files. Every Make function but
 * MakeUnconvertible allocates through CreateGray and then fills m_pBits, either by flat index up
 * to PixelCount or at y * width + x, so the fixtures count on that buffer holding width * height
 * packed bytes. MakeRandom and MakePhotoLike draw all their randomness from an mt19937 seeded by
 * the caller, so one seed gives the same pixels on one standard library. Rows reads through
 * GetPixel while Pixels copies the raw buffer.
 */
#include "tests/support/test_images.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

namespace testing_support {

std::unique_ptr<CDibImage> MakeImage(const std::vector<std::vector<int>>& rows)
{
    auto image = std::make_unique<CDibImage>();
    // Width is the length of rows[0], so every later row must be at least that long; an empty list
    // gives a 0 x 0 image.
    const int height = static_cast<int>(rows.size());
    const int width = height > 0 ? static_cast<int>(rows[0].size()) : 0;
    image->CreateGray(width, height);
    // Each int is cast to uint8_t, so values outside 0..255 wrap: 256 stores 0 and -1 stores 255.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->m_pBits[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(rows[y][x]);
    return image;
}

std::unique_ptr<CDibImage> MakeUniform(int width, int height, std::uint8_t level)
{
    auto image = std::make_unique<CDibImage>();
    image->CreateGray(width, height);
    std::fill_n(image->m_pBits.get(), image->PixelCount(), level);
    return image;
}

std::unique_ptr<CDibImage> MakeRandom(int width, int height, unsigned seed)
{
    auto image = std::make_unique<CDibImage>();
    image->CreateGray(width, height);
    // The same seed replays the same sequence, and the 0..255 range includes both ends.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> level(0, 255);
    for (std::size_t i = 0; i < image->PixelCount(); ++i)
        image->m_pBits[i] = static_cast<std::uint8_t>(level(rng));
    return image;
}

std::unique_ptr<CDibImage> MakePhotoLike(int width, int height, unsigned seed)
{
    auto image = std::make_unique<CDibImage>();
    image->CreateGray(width, height);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 6.0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / std::max(width, 1);
            const double v = static_cast<double>(y) / std::max(height, 1);
            // The ramp spans 40 to just under 210, the ripple adds up to 35 either way, the 37 x
            // 53 checkerboard 18 and the noise about 6; at (0, 0) this gives 40 + 35 * sin(3),
            // about 44.9, then +18 because block 0 + 0 is even.
            double level = 40.0 + 120.0 * u + 50.0 * v;
            level += 35.0 * std::sin(12.0 * u + 3.0 * std::cos(9.0 * v));
            level += ((x / 37 + y / 53) % 2 == 0) ? 18.0 : -18.0;
            level += noise(rng);
            // Clamping before the cast pins extremes at 0 or 255 instead of letting them wrap.
            image->m_pBits[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(std::clamp(level, 0.0, 255.0));
        }
    }
    return image;
}

std::unique_ptr<CDibImage> MakeUnconvertible()
{
    auto image = std::make_unique<CDibImage>();
    // Only the colour raster and the sizes are set here and m_pBits is not allocated; the raster's
    // rgb holds three bytes for a stated 2 x 2 size.
    image->m_pBitmap = std::make_unique<CRgbRaster>();
    image->m_pBitmap->width = 2;
    image->m_pBitmap->height = 2;
    image->m_pBitmap->rgb.assign(3, 0);
    image->m_nWidth = 2;
    image->m_nHeight = 2;
    return image;
}

std::vector<std::vector<int>> Rows(const CDibImage& image)
{
    std::vector<std::vector<int>> rows(image.m_nHeight, std::vector<int>(image.m_nWidth));
    // Reading through GetPixel means the rows follow whatever row mapping GetPixel applies, not
    // the raw buffer order.
    for (int y = 0; y < image.m_nHeight; ++y)
        for (int x = 0; x < image.m_nWidth; ++x)
            rows[y][x] = image.GetPixel(x, y);
    return rows;
}

std::vector<std::uint8_t> Pixels(const CDibImage& image)
{
    return std::vector<std::uint8_t>(image.m_pBits.get(), image.m_pBits.get() + image.PixelCount());
}

std::string DataPath(const std::string& relative)
{
    return std::string(LUMIVEX_TEST_DATA) + "/" + relative;
}

std::string CMakeProjectVersion()
{
    // An unreadable file leaves text empty, which ends in the not-found return.
    std::ifstream in(std::string(LUMIVEX_TEST_DATA) + "/../../CMakeLists.txt");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string key = "project(Lumivex VERSION ";
    const std::size_t at = text.find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + key.size();
    // The version ends at the first space or ')', so project(Lumivex VERSION X.Y.Z LANGUAGES CXX)
    // yields X.Y.Z; with neither after it, npos makes substr take the rest of the file.
    return text.substr(start, text.find_first_of(" )", start) - start);
}

std::string TempDir(const std::string& name)
{
    namespace fs = std::filesystem;
    // The process id keeps concurrent test runs apart, and remove_all first clears what an earlier
    // run with the same name and id left; these filesystem calls throw on failure.
    const fs::path dir = fs::temp_directory_path() / ("lumivex_test_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
