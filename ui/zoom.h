// Zoom factors and zoomed drawing of a picture.
//
// A zoom is an exact fraction num/den, so that the screen-to-image mapping
// never drifts with rounding: content (screen) column c of a picture shown at
// zoom z covers image columns [c / z, (c + 1) / z), and the image column said
// to be under it is the one at its centre, floor((c + 0.5) / z). Above 1 that
// is nearest-pixel enlargement: every image pixel a crisp z x z square. Below
// 1 the picture is reduced smoothly by area averaging. The zoomed picture is
// ceil(width * z) x ceil(height * z) screen pixels.
#pragma once

#include <span>
#include <vector>

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

struct ZoomFactor {
    int num = 1;
    int den = 1;

    double Value() const { return static_cast<double>(num) / den; }
    bool Enlarges() const { return num > den; }
    bool Reduces() const { return num < den; }
    // "100%", "300%", "33.3%", "6.25%".
    QString Text() const;
    friend bool operator==(ZoomFactor a, ZoomFactor b)
    {
        return static_cast<long long>(a.num) * b.den == static_cast<long long>(b.num) * a.den;
    }
    friend bool operator<(ZoomFactor a, ZoomFactor b)
    {
        return static_cast<long long>(a.num) * b.den < static_cast<long long>(b.num) * a.den;
    }
};

namespace zoom {

// The steps of Zoom In and Zoom Out, 1/16 to 32.
std::span<const ZoomFactor> Ladder();
// The next step of the ladder strictly above (below) z; the ladder's end when there is none.
ZoomFactor StepIn(ZoomFactor z);
ZoomFactor StepOut(ZoomFactor z);
// The largest zoom at which all of picture fits in client, proportions kept,
// within the ladder's ends; 1 for an empty picture or client.
ZoomFactor ToFit(const QSize& picture, const QSize& client);
// Screen length of length image pixels: ceil(length * z).
int Scaled(int length, ZoomFactor z);
QSize Scaled(const QSize& size, ZoomFactor z);
// The image coordinate whose pixel lies under content coordinate c: floor((c + 0.5) / z).
int ImageCoordinate(int c, ZoomFactor z);
// The first content coordinate of image coordinate i: floor(i * z).
int ContentCoordinate(int i, ZoomFactor z);

}  // namespace zoom

// One upright picture (8-bit gray or 24-bit colour) and what drawing it at a
// zoom needs: nearest-pixel tiles above 1, and below 1 a smoothly reduced copy
// of the whole picture, made once per zoom from a pyramid of halvings and kept
// until the zoom changes. Drawing touches only the part asked for.
class CZoomedPicture {
public:
    CZoomedPicture() = default;
    explicit CZoomedPicture(QImage picture);

    const QImage& Picture() const { return m_picture; }
    bool IsNull() const { return m_picture.isNull(); }
    QSize Size() const { return m_picture.size(); }

    // The part content of the picture zoomed by z (content coordinates; the
    // zoomed picture's top-left is (0, 0)), content.size() pixels; null where
    // content leaves the zoomed picture.
    QImage Render(const QRect& content, ZoomFactor z);
    // The whole picture reduced to zoom z < 1 (cached).
    const QImage& Reduced(ZoomFactor z);

private:
    const QImage& Level(int level);

    QImage m_picture;
    std::vector<QImage> m_levels;  // m_levels[k - 1]: the picture halved k times
    QImage m_reduced;
    ZoomFactor m_reducedZoom{0, 1};
};

namespace zoom {

// The part content of picture enlarged by z, nearest pixels (exposed for tests and benchmarks).
QImage RenderNearest(const QImage& picture, const QRect& content, ZoomFactor z);
// picture halved: each pixel the rounded mean of a 2 x 2 block (of what the border leaves of it).
QImage Halve(const QImage& picture);
// picture reduced from its own scale `scale` (1 for the picture itself, 1/2^k
// for a pyramid level) to zoom z, each destination pixel the area-weighted
// mean of the source pixels it covers.
QImage ReduceByArea(const QImage& picture, double scale, ZoomFactor z, const QSize& size);

}  // namespace zoom
