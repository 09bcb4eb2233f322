/*
 * Turns the document's image into a top-down QImage and paints it in a scrolling, zooming
 * viewport, either at the current zoom or stretched over the whole client area. Picture() converts
 * the image lazily and caches the result, keyed on the address of the pixel buffer it came from.
 * OnUpdate, connected to the document's ImageChanged, drops that cache so the next paint rebuilds
 * it. paintEvent fills the uncovered background, then draws either a nearest-pixel stretch cached
 * per client size or only the exposed tile of the zoomed picture. Mouse moves send a readout of
 * the pixel under the pointer to status pane 0 through the document host.
 */
#include "ui/lumivex_view.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "document/doc_host.h"

namespace {

// The gray face turned upright: stored row 0 is the picture's bottom row.
QImage GrayPicture(const CDibImage& image)
{
    // The source rows are packed at m_nWidth bytes, as the offset below shows. QImage pads each
    // scan line, so the rows are copied one at a time rather than in one block.
    QImage picture(image.m_nWidth, image.m_nHeight, QImage::Format_Grayscale8);
    if (picture.isNull())
        return {};
    for (int y = 0; y < image.m_nHeight; ++y) {
        // Destination row y reads stored row height - 1 - y. With a height of 4, row 0 reads
        // stored row 3 and row 3 reads stored row 0.
        const std::uint8_t* row = image.m_pBits.get() + static_cast<std::size_t>(image.m_nHeight - 1 - y) * image.m_nWidth;
        std::memcpy(picture.scanLine(y), row, static_cast<std::size_t>(image.m_nWidth));
    }
    return picture;
}

// The decoded raster: colour rows, already top-down, or a gray face weighed
// while decoding, bottom-up.
QImage ColourPicture(const CRgbRaster& raster)
{
    // An incomplete raster gives a null image, which paintEvent treats as no picture and covers
    // with background only.
    if (!raster.Complete())
        return {};
    QImage picture(raster.width, raster.height, raster.gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (picture.isNull())
        return {};
    // Gray rows copy one byte per pixel and RGB888 rows copy three, so a width of 10 copies 10 or
    // 30 bytes per row.
    const std::size_t rowBytes = static_cast<std::size_t>(raster.width) * (raster.gray ? 1 : 3);
    for (int y = 0; y < raster.height; ++y)
        std::memcpy(picture.scanLine(y), raster.gray ? raster.GrayRow(y) : raster.Row(y), rowBytes);
    return picture;
}

// Nearest-pixel stretch: destination column x takes source column
// x * sourceWidth / width (rows alike), so the first row and column come from
// the picture's first and blocks repeat evenly when enlarging. Never averages.
QImage StretchNearest(const QImage& source, const QSize& size)
{
    QImage stretched(size, source.format());
    if (stretched.isNull() || source.isNull())
        return {};
    // Bytes per pixel from the shared format: 1 for Grayscale8 and 3 for RGB888.
    const int bytes = source.depth() / 8;
    std::vector<int> columns(static_cast<std::size_t>(size.width()));
    for (int x = 0; x < size.width(); ++x)
        columns[x] = static_cast<int>(static_cast<long long>(x) * source.width() / size.width()) * bytes;
    for (int y = 0; y < size.height(); ++y) {
        // Rows use the same mapping; since y < height, the source row always stays below the
        // source height.
        const uchar* from = source.constScanLine(
            static_cast<int>(static_cast<long long>(y) * source.height() / size.height()));
        uchar* to = stretched.scanLine(y);
        for (int x = 0; x < size.width(); ++x, to += bytes)
            std::memcpy(to, from + columns[x], static_cast<std::size_t>(bytes));
    }
    return stretched;
}

}  // namespace

// Mouse tracking makes mouseMoveEvent fire without a button held, so the readout follows the
// pointer. The opaque-paint attribute holds because paintEvent fills every exposed pixel itself.
// Without a document nothing is connected, and the view never rebuilds on change.
CLumivexView::CLumivexView(CLumivexDoc* document, QWidget* parent) : CZoomArea(parent), m_pDocument(document)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    if (m_pDocument)
        connect(m_pDocument, &CLumivexDoc::ImageChanged, this, &CLumivexView::OnUpdate);
}

QSize CLumivexView::PictureSize() const
{
    // Empty without a document or image; the zoom machinery sizes from this.
    if (!m_pDocument || !m_pDocument->m_pImage)
        return {};
    return QSize(m_pDocument->m_pImage->m_nWidth, m_pDocument->m_pImage->m_nHeight);
}

QRect CLumivexView::GetImageRect() const
{
    if (!m_pDocument || !m_pDocument->m_pImage)
        return {};
    // Fitted, the image rect equals the viewport, so UpdateScrollSizes leaves nothing to scroll.
    if (m_bFitToWindow)
        return QRect(QPoint(0, 0), viewport()->size());
    return CZoomArea::GetImageRect();
}

void CLumivexView::OnInitialUpdate()
{
    UpdateScrollSizes();
}

void CLumivexView::OnFitToWindow()
{
    // The zoom stays while stretched; the scroll position comes back with it.
    if (!m_bFitToWindow)
        m_scrollBeforeFit = GetScrollPosition();
    m_bFitToWindow = !m_bFitToWindow;
    if (m_bFitToWindow) {
        UpdateScrollSizes();
    } else {
        // Leaving restores the unchanged zoom together with the saved position through Follow.
        Follow(Zoom(), m_scrollBeforeFit);
    }
    viewport()->update();
}

void CLumivexView::BeforeZoom()
{
    // Any zoom command ends the stretched state first. Unlike OnFitToWindow, this path does not
    // restore the scroll position saved on entry.
    if (!m_bFitToWindow)
        return;
    m_bFitToWindow = false;
    UpdateScrollSizes();
}

QPointF CLumivexView::ImagePositionAt(const QPoint& point) const
{
    if (!m_bFitToWindow)
        return CZoomArea::ImagePositionAt(point);
    // Stretched: the client spans the whole picture in each direction.
    const QSize picture = PictureSize();
    const QSize client = viewport()->size();
    // Sampling is taken at pixel centres and scaled by picture over client size. A 100-wide
    // picture on a 200-wide client maps x 0 to 0.25 and x 199 to 99.75. max(1, …) guards a
    // zero-sized viewport.
    return QPointF((point.x() + 0.5) * picture.width() / std::max(1, client.width()),
                   (point.y() + 0.5) * picture.height() / std::max(1, client.height()));
}

QString CLumivexView::ReadoutAt(const QPoint& point) const
{
    if (m_bFitToWindow || !m_pDocument || !m_pDocument->m_pImage)
        return {};
    const CDibImage& image = *m_pDocument->m_pImage;
    bool onPicture = false;
    // onPicture comes back false for points outside the image, which empties the readout.
    const QPoint pixel = ImagePixelAt(point, &onPicture);
    // An image without its gray face has no levels to read.
    if (!image.HasPixels() || !onPicture)
        return {};
    return QString::asprintf("x: %d  y: %d  color: %d", pixel.x(), pixel.y(),
                             static_cast<int>(image.GetPixel(pixel.x(), image.m_nHeight - 1 - pixel.y())));
}

void CLumivexView::OnUpdate()
{
    m_picture = QImage();
    m_zoomed = CZoomedPicture();
    // Clearing the source key forces Picture() to rebuild even if a new image reuses the same
    // buffer address.
    m_pPictureSource = nullptr;
    m_stretched = QImage();
    UpdateScrollSizes();
    viewport()->update();
}

const QImage& CLumivexView::Picture()
{
    // The cache key is the gray bits when present, else the colour raster, so a switch between the
    // two also triggers a rebuild.
    const CDibImage* image = m_pDocument ? m_pDocument->m_pImage.get() : nullptr;
    const void* source = nullptr;
    if (image)
        source = image->HasPixels() ? static_cast<const void*>(image->m_pBits.get())
                                    : static_cast<const void*>(image->m_pBitmap.get());
    // Rebuilds only when the source changes. The stretch cache is dropped with it, because it was
    // made from the old picture.
    if (source != m_pPictureSource) {
        m_pPictureSource = source;
        m_stretched = QImage();
        if (!source)
            m_picture = QImage();
        else
            m_picture = image->HasPixels() ? GrayPicture(*image) : ColourPicture(*image->m_pBitmap);
        // The zoomed renderer is rebuilt from the new picture every time the picture itself
        // changes.
        m_zoomed = CZoomedPicture(m_picture);
    }
    return m_picture;
}

void CLumivexView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect client = viewport()->rect();
    // Clipped to the client, because the repaint rectangle may reach past it.
    const QRect exposed = event->rect() & client;
    QRect image = GetImageRect();
    if (!m_bFitToWindow)
        image.translate(-GetScrollPosition());

    const QImage& picture = Picture();
    // Background is the exposed area minus the image. With no picture, the whole exposed area is
    // filled, which the opaque-paint attribute relies on.
    QRegion background(exposed);
    if (!picture.isNull())
        background -= image;
    for (const QRect& rect : background)
        painter.fillRect(rect, BackgroundColor());
    if (picture.isNull())
        return;

    if (m_bFitToWindow) {
        // Stretched once per window size, nearest pixels, never averaged.
        if (m_stretched.size() != client.size())
            m_stretched = StretchNearest(picture, client.size());
        painter.drawImage(QPoint(0, 0), m_stretched);
        return;
    }
    // Only the exposed part of the zoomed picture is made and drawn.
    const QRect visible = exposed & image;
    if (visible.isEmpty())
        return;
    const QPoint scroll = GetScrollPosition();
    // visible is in viewport coordinates; adding the scroll gives the same region in the zoomed
    // picture. With scroll (100, 50), a visible top-left of (0, 0) asks for the part starting at
    // (100, 50).
    const QImage tile = m_zoomed.Render(visible.translated(scroll), Zoom());
    painter.drawImage(visible.topLeft(), tile);
}

void CLumivexView::PointerAt(const QPoint& point)
{
    if (!m_pDocument || !m_pDocument->m_pImage)
        return;  // a document made by New leaves the pane alone
    // Without a document host, the readout goes nowhere.
    if (CDocHost* host = TheDocHost())
        host->SetPaneText(0, ReadoutAt(point));
}

void CLumivexView::mouseMoveEvent(QMouseEvent* event)
{
    CZoomArea::mouseMoveEvent(event);
    // The base class handles the move first; then the pane gets the readout for the new point.
    PointerAt(event->position().toPoint());
}

void CLumivexView::focusInEvent(QFocusEvent* event)
{
    CZoomArea::focusInEvent(event);
    // The focus change reaches the base class first. Once the document is gone (the QPointer is
    // null), nothing is shown.
    if (m_pDocument)
        m_pDocument->ShowElapsedTime();
}
