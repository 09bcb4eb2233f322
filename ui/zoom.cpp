/*
 * Implements exact-fraction zoom arithmetic and the drawing of a picture at a zoom. At 100% and
 * above, pixels are copied into a tile through ImageCoordinate. Below 100%, CZoomedPicture grows a
 * pyramid of halvings on demand, reduces the level nearest above the zoom by area averaging to the
 * exact zoomed size, and caches that result for one zoom. Halve and ReduceByArea split their
 * destination rows into bands handed to ParallelForBands, and each band writes only its own rows.
 */
#include "ui/zoom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

#include "core/parallel.h"

namespace {

// Ascending, as StepIn and StepOut require: StepIn takes the first entry above z and StepOut the
// last one below it.
constexpr ZoomFactor kLadder[] = {
    {1, 16}, {1, 12}, {1, 8}, {1, 6}, {1, 4}, {1, 3},  {1, 2},  {2, 3},  {1, 1},
    {2, 1},  {3, 1},  {4, 1}, {6, 1}, {8, 1}, {12, 1}, {16, 1}, {24, 1}, {32, 1},
};

// Floor division for a positive divisor, right for negative numerators too.
long long FloorDiv(long long a, long long b)
{
    // Example: FloorDiv(-7, 2) gives -((7 + 1) / 2) = -4, where plain division would truncate to
    // -3.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int BytesPerPixel(const QImage& picture)
{
    // CZoomedPicture keeps its picture at 8 or 24 bits, which gives 1 or 3 bytes here.
    return picture.depth() / 8;
}

// How one destination pixel of an area reduction takes its source pixels:
// at most three of them, since a destination pixel covers less than two.
struct AreaSpan {
    int first = 0;
    int count = 0;
    std::array<float, 3> weight{};
};

// Destination pixel d covers source [d * ratio, (d + 1) * ratio) with 1 <= ratio < 2,
// cut to the source's length; the weights are the overlaps, summing to 1.
std::vector<AreaSpan> AreaSpans(int destination, int source, double ratio)
{
    std::vector<AreaSpan> spans(static_cast<std::size_t>(destination));
    for (int d = 0; d < destination; ++d) {
        const double from = d * ratio;
        const double to = std::min<double>((d + 1) * ratio, source);
        AreaSpan& span = spans[static_cast<std::size_t>(d)];
        // Clamped so that a destination pixel starting past the source's end still reads a real
        // pixel.
        span.first = std::min(static_cast<int>(from), source - 1);
        double total = 0;
        // Example, ratio 1.5: pixel 0 covers [0, 1.5) with overlaps 1 and 0.5, weights 2/3 and
        // 1/3; pixel 1 covers [1.5, 3), weights 1/3 and 2/3. A span just under 2 long can touch
        // three pixels, as [0.9, 2.8) does.
        for (int i = span.first; i < source && i < to && span.count < 3; ++i) {
            const double overlap = std::min<double>(i + 1, to) - std::max<double>(i, from);
            if (overlap <= 0)
                continue;
            span.weight[static_cast<std::size_t>(span.count++)] = static_cast<float>(overlap);
            total += overlap;
        }
        if (span.count == 0) {  // past the source's end: repeat its last pixel
            span.count = 1;
            span.weight[0] = 1.0f;
            total = 1;
        }
        // Dividing by the total keeps the weights summing to 1, even where the span was cut at the
        // source's end.
        for (int i = 0; i < span.count; ++i)
            span.weight[static_cast<std::size_t>(i)] = static_cast<float>(span.weight[static_cast<std::size_t>(i)] / total);
    }
    return spans;
}

}  // namespace

QString ZoomFactor::Text() const
{
    const double percent = 100.0 * Value();
    // 100% and above, and whole percentages, print as integers; others keep three significant
    // digits, so 1/3 prints 33.3% and 1/16 prints 6.25%.
    if (percent >= 100.0 || percent == std::floor(percent))
        return QString::number(std::lround(percent)) + QLatin1Char('%');
    return QString::number(percent, 'g', 3) + QLatin1Char('%');
}

namespace zoom {

std::span<const ZoomFactor> Ladder()
{
    return kLadder;
}

ZoomFactor StepIn(ZoomFactor z)
{
    for (ZoomFactor step : kLadder)
        if (z < step)
            return step;
    // Beyond the top step, Zoom In stays at the largest zoom.
    return kLadder[std::size(kLadder) - 1];
}

ZoomFactor StepOut(ZoomFactor z)
{
    for (auto it = std::rbegin(kLadder); it != std::rend(kLadder); ++it)
        if (*it < z)
            return *it;
    return kLadder[0];
}

ZoomFactor ToFit(const QSize& picture, const QSize& client)
{
    if (picture.isEmpty() || client.isEmpty())
        return {1, 1};
    // The smaller of client.width / picture.width and client.height / picture.height.
    ZoomFactor z{client.width(), picture.width()};
    const ZoomFactor byHeight{client.height(), picture.height()};
    // Fractions are compared by cross-multiplication, so no rounding picks the wrong one.
    if (byHeight < z)
        z = byHeight;
    const int divisor = std::gcd(z.num, z.den);
    // Reducing by the gcd keeps num and den small. Example: a 1000 x 500 picture in an 800 x 600
    // client gives 800/1000 and 600/500; the smaller, 800/1000, becomes 4/5, which may lie between
    // ladder steps.
    z = {z.num / divisor, z.den / divisor};
    const ZoomFactor smallest = kLadder[0];
    const ZoomFactor largest = kLadder[std::size(kLadder) - 1];
    if (z < smallest)
        return smallest;
    if (largest < z)
        return largest;
    return z;
}

int Scaled(int length, ZoomFactor z)
{
    // ceil(x) is computed as -floor(-x) in 64 bits: 5 pixels at 1/3 give -FloorDiv(-5, 3) = 2.
    return static_cast<int>(-FloorDiv(-static_cast<long long>(length) * z.num, z.den));
}

QSize Scaled(const QSize& size, ZoomFactor z)
{
    return {Scaled(size.width(), z), Scaled(size.height(), z)};
}

int ImageCoordinate(int c, ZoomFactor z)
{
    // floor((c + 0.5) / z) is kept integral by doubling: (2c + 1) * den / (2 * num). At 1/2,
    // content column 0 covers image [0, 2) and its centre gives column 1; at 3/1, columns 0 to 2
    // give 0 and column 3 gives 1.
    return static_cast<int>(FloorDiv((2LL * c + 1) * z.den, 2LL * z.num));
}

int ContentCoordinate(int i, ZoomFactor z)
{
    return static_cast<int>(FloorDiv(static_cast<long long>(i) * z.num, z.den));
}

QImage RenderNearest(const QImage& picture, const QRect& content, ZoomFactor z)
{
    const QRect whole(QPoint(0, 0), Scaled(picture.size(), z));
    // A tile is made only for a part inside the zoomed picture; otherwise the result is null.
    if (picture.isNull() || !whole.contains(content) || content.isEmpty())
        return {};
    QImage tile(content.size(), picture.format());
    if (tile.isNull())
        return {};
    // An indexed picture needs its palette copied, so that the tile's bytes mean the same colours.
    if (picture.format() == QImage::Format_Indexed8)
        tile.setColorTable(picture.colorTable());
    const int bytes = BytesPerPixel(picture);
    std::vector<int> columns(static_cast<std::size_t>(content.width()));
    // The byte offsets of each tile column's source pixel are worked out once and reused for every
    // row; the min keeps them inside the picture.
    for (int x = 0; x < content.width(); ++x)
        columns[static_cast<std::size_t>(x)] = std::min(ImageCoordinate(content.x() + x, z), picture.width() - 1) * bytes;
    int previous = -1;
    for (int y = 0; y < content.height(); ++y) {
        uchar* to = tile.scanLine(y);
        const int row = std::min(ImageCoordinate(content.y() + y, z), picture.height() - 1);
        if (row == previous) {  // an enlarged row repeats the one above it
            std::memcpy(to, tile.constScanLine(y - 1), static_cast<std::size_t>(content.width()) * bytes);
            continue;
        }
        previous = row;
        const uchar* from = picture.constScanLine(row);
        if (bytes == 1) {
            for (int x = 0; x < content.width(); ++x)
                to[x] = from[columns[static_cast<std::size_t>(x)]];
        } else {
            for (int x = 0; x < content.width(); ++x, to += bytes)
                std::memcpy(to, from + columns[static_cast<std::size_t>(x)], static_cast<std::size_t>(bytes));
        }
    }
    return tile;
}

QImage Halve(const QImage& picture)
{
    const int width = (picture.width() + 1) / 2;
    const int height = (picture.height() + 1) / 2;
    QImage half(width, height, picture.format());
    if (half.isNull())
        return {};
    const int bytes = BytesPerPixel(picture);
    // Rows are written from several threads: take the pointers before, not scanLine() inside.
    uchar* const bits = half.bits();
    const qsizetype stride = half.bytesPerLine();
    ParallelForBands(height, 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uchar* top = picture.constScanLine(2 * y);
            // For an odd height, the last destination row reads its only source row twice, but
            // rows makes it count once.
            const uchar* bottom = picture.constScanLine(std::min(2 * y + 1, picture.height() - 1));
            const int rows = 2 * y + 1 < picture.height() ? 2 : 1;
            uchar* to = bits + y * stride;
            int x = 0;
            if (bytes == 1 && rows == 2) {  // the common case: whole 2 x 2 gray blocks
                // Adding 2 before dividing by 4 rounds the mean to nearest: 1, 2, 2, 2 sum to 7
                // and give 2.
                for (; 2 * x + 1 < picture.width(); ++x)
                    to[x] = static_cast<uchar>((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) / 4);
            }
            // Finishes what the gray loop left (the odd last column) and does every column of
            // colour pictures or of a lone last row; count is 1, 2 or 4, and adding count / 2
            // rounds.
            for (; x < width; ++x) {
                const int left = 2 * x * bytes;
                const int columns = 2 * x + 1 < picture.width() ? 2 : 1;
                const int right = left + (columns - 1) * bytes;
                const int count = rows * columns;
                for (int c = 0; c < bytes; ++c) {
                    int sum = top[left + c] + (columns == 2 ? top[right + c] : 0);
                    if (rows == 2)
                        sum += bottom[left + c] + (columns == 2 ? bottom[right + c] : 0);
                    to[x * bytes + c] = static_cast<uchar>((sum + count / 2) / count);
                }
            }
        }
    });
    return half;
}

QImage ReduceByArea(const QImage& picture, double scale, ZoomFactor z, const QSize& size)
{
    QImage reduced(size, picture.format());
    if (reduced.isNull() || picture.isNull())
        return {};
    // Level pixels per destination pixel, from 1 up to (not including) 2.
    const double ratio = scale / z.Value();
    // Example: zoom 1/5 starts from the level halved twice, scale 1/4, so the ratio is 0.25 / 0.2
    // = 1.25.
    const std::vector<AreaSpan> columns = AreaSpans(size.width(), picture.width(), ratio);
    const std::vector<AreaSpan> rows = AreaSpans(size.height(), picture.height(), ratio);
    const int bytes = BytesPerPixel(picture);
    const std::size_t rowFloats = static_cast<std::size_t>(size.width()) * bytes;
    uchar* const bits = reduced.bits();
    const qsizetype stride = reduced.bytesPerLine();

    // Bands of destination rows; each keeps the last three source rows reduced
    // across, since a destination row needs at most three consecutive ones.
    ParallelForBands(size.height(), 32, [&](int begin, int end) {
        // Each band owns its buffers, so no two threads write the same memory.
        std::array<std::vector<float>, 3> across;
        std::array<int, 3> acrossRow{-1, -1, -1};
        for (auto& buffer : across)
            buffer.resize(rowFloats);
        const auto reducedAcross = [&](int row) -> const std::vector<float>& {
            // Slot row % 3 holds that row's reduction across; a destination row uses at most three
            // consecutive source rows, whose slots all differ, so none evicts another that the
            // same row still needs.
            const std::size_t slot = static_cast<std::size_t>(row % 3);
            if (acrossRow[slot] != row) {
                acrossRow[slot] = row;
                const uchar* from = picture.constScanLine(row);
                float* to = across[slot].data();
                for (const AreaSpan& span : columns) {
                    for (int c = 0; c < bytes; ++c) {
                        float sum = 0;
                        for (int i = 0; i < span.count; ++i)
                            sum += span.weight[static_cast<std::size_t>(i)] * from[(span.first + i) * bytes + c];
                        *to++ = sum;
                    }
                }
            }
            return across[slot];
        };

        std::vector<float> sum(rowFloats);
        for (int y = begin; y < end; ++y) {
            const AreaSpan& span = rows[static_cast<std::size_t>(y)];
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (int i = 0; i < span.count; ++i) {
                const std::vector<float>& row = reducedAcross(span.first + i);
                const float weight = span.weight[static_cast<std::size_t>(i)];
                for (std::size_t k = 0; k < rowFloats; ++k)
                    sum[k] += weight * row[k];
            }
            uchar* to = bits + y * stride;
            // Rounded to nearest and clamped to a byte.
            for (std::size_t k = 0; k < rowFloats; ++k)
                to[k] = static_cast<uchar>(std::clamp(static_cast<int>(sum[k] + 0.5f), 0, 255));
        }
    });
    return reduced;
}

}  // namespace zoom

CZoomedPicture::CZoomedPicture(QImage picture) : m_picture(std::move(picture))
{
    // Only whole-byte pixels are drawn here: gray and 24-bit colour.
    if (!m_picture.isNull() && m_picture.format() != QImage::Format_Grayscale8 && m_picture.format() != QImage::Format_RGB888)
        m_picture = m_picture.convertToFormat(QImage::Format_RGB888);
}

const QImage& CZoomedPicture::Level(int level)
{
    if (level == 0)
        return m_picture;
    // Levels are built on demand, each from the one before, and kept for later zooms.
    while (static_cast<int>(m_levels.size()) < level)
        m_levels.push_back(zoom::Halve(m_levels.empty() ? m_picture : m_levels.back()));
    return m_levels[static_cast<std::size_t>(level - 1)];
}

const QImage& CZoomedPicture::Reduced(ZoomFactor z)
{
    // The cache holds one zoom; asking for another rebuilds m_reduced and drops the previous one.
    if (m_reducedZoom == z && !m_reduced.isNull())
        return m_reduced;
    // Start from the smallest halving still at least as large as the zoom,
    // so that the last step reduces by less than two.
    int level = 0;
    double scale = 1.0;
    // Halves while the zoom is at most half the current scale. Example: at 1/2 the loop stops at
    // level 1, scale 1/2, whose size equals the zoomed size, so the level itself is used with no
    // area step.
    while (z.Value() <= scale / 2) {
        ++level;
        scale /= 2;
    }
    const QImage& source = Level(level);
    const QSize size = zoom::Scaled(m_picture.size(), z);
    m_reduced = source.size() == size ? source : zoom::ReduceByArea(source, scale, z, size);
    m_reducedZoom = z;
    return m_reduced;
}

QImage CZoomedPicture::Render(const QRect& content, ZoomFactor z)
{
    if (m_picture.isNull() || content.isEmpty())
        return {};
    // 100% also takes this path, copying pixels one for one.
    if (!z.Reduces())
        return zoom::RenderNearest(m_picture, content, z);
    const QImage& reduced = Reduced(z);
    // The whole reduced picture is built once per zoom, and each request copies its part of it.
    if (!reduced.rect().contains(content))
        return {};
    return reduced.copy(content);
}
