/*
 * Shows a picture at a zoom factor inside a Qt scroll area, with the scroll bars measuring the
 * zoomed picture in screen pixels. Zoom In, Zoom Out, Actual Size and Ctrl+wheel go through
 * ZoomAround. It finds the image position under an anchor point at the old zoom and scrolls so
 * that position stays there at the new one. SetZoomAndScroll is the single place where zoom and
 * scroll values are set. It silences scrollContentsBy while it works, so a command announces
 * ViewMoved once, afterwards, and Follow announces nothing.
 */
#include "ui/zoom_area.h"

#include <algorithm>
#include <cmath>

#include <QScrollBar>
#include <QWheelEvent>

namespace {

// One notch of an ordinary mouse wheel.
constexpr int kWheelNotch = 120;

}  // namespace

CZoomArea::CZoomArea(QWidget* parent) : QAbstractScrollArea(parent)
{
}

QRect CZoomArea::GetImageRect() const
{
    return QRect(QPoint(0, 0), zoom::Scaled(PictureSize(), m_zoom));
}

QPoint CZoomArea::GetScrollPosition() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CZoomArea::UpdateScrollSizes()
{
    QSize client = viewport()->size();
    const QRect image = GetImageRect();
    // A picture that fits once the scroll bars are gone needs none: without
    // this, bars shown for a larger zoom would keep each other in place.
    const QSize whole = maximumViewportSize();
    if (image.width() <= whole.width() && image.height() <= whole.height())
        client = whole;
    QScrollBar* horizontal = horizontalScrollBar();
    QScrollBar* vertical = verticalScrollBar();
    // Steps stay at least 1 for an empty client. The range is what lies beyond the client: an
    // image 1000 wide in a client 400 wide gives a range of 0 to 600, a page of 400 and a line of
    // 40.
    horizontal->setPageStep(std::max(1, client.width()));
    horizontal->setSingleStep(std::max(1, client.width() / 10));
    horizontal->setRange(0, std::max(0, image.width() - client.width()));
    vertical->setPageStep(std::max(1, client.height()));
    vertical->setSingleStep(std::max(1, client.height() / 10));
    vertical->setRange(0, std::max(0, image.height() - client.height()));
}

void CZoomArea::ZoomIn()
{
    const QSize client = viewport()->size();
    ZoomAround(zoom::StepIn(m_zoom), QPoint(client.width() / 2, client.height() / 2));
}

void CZoomArea::ZoomOut()
{
    const QSize client = viewport()->size();
    ZoomAround(zoom::StepOut(m_zoom), QPoint(client.width() / 2, client.height() / 2));
}

void CZoomArea::ActualSize()
{
    const QSize client = viewport()->size();
    ZoomAround(ZoomFactor{1, 1}, QPoint(client.width() / 2, client.height() / 2));
}

void CZoomArea::ZoomToWindow()
{
    BeforeZoom();
    // The whole area, as it is once the fitted picture needs no scroll bars.
    SetZoomAndScroll(zoom::ToFit(PictureSize(), maximumViewportSize()), QPointF(0, 0));
    Announce();
}

void CZoomArea::ZoomAround(ZoomFactor z, const QPoint& anchor)
{
    // Read at the old zoom and scroll, before BeforeZoom or the new zoom can change them.
    const QPointF under = ImagePositionAt(anchor);
    BeforeZoom();
    const double value = z.Value();
    // Puts the point's new zoomed position under the anchor's pixel centre. For example, anchor x
    // 100 at Value 1 and scroll 0 gives 100.5; at Value 2 the scroll becomes 201 - 100.5 = 100.5,
    // which rounds to 101.
    SetZoomAndScroll(z, QPointF(under.x() * value - (anchor.x() + 0.5), under.y() * value - (anchor.y() + 0.5)));
    Announce();
}

void CZoomArea::Follow(ZoomFactor z, const QPoint& scroll)
{
    SetZoomAndScroll(z, QPointF(scroll));
}

void CZoomArea::SetZoomAndScroll(ZoomFactor z, const QPointF& scroll)
{
    ++m_nQuiet;
    const bool zoomChanged = !(z == m_zoom);
    m_zoom = z;
    // Ranges must match the new zoom before setValue, which keeps values inside the current range.
    UpdateScrollSizes();
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(scroll.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(scroll.y())));
    viewport()->update();
    --m_nQuiet;
    if (zoomChanged)
        emit ZoomChanged();
}

void CZoomArea::Announce()
{
    emit ViewMoved(this);
}

QPointF CZoomArea::ImagePositionAt(const QPoint& point) const
{
    const QPoint content = point + GetScrollPosition();
    const double value = m_zoom.Value();
    // The +0.5 takes a pixel's centre, so content x 10 at Value 2 gives 5.25.
    return QPointF((content.x() + 0.5) / value, (content.y() + 0.5) / value);
}

QPoint CZoomArea::ImagePixelAt(const QPoint& point, bool* onPicture) const
{
    const QPoint content = point + GetScrollPosition();
    const QSize picture = PictureSize();
    if (onPicture)
        *onPicture = !picture.isEmpty() && GetImageRect().contains(content);
    // The last screen pixel of a reduced picture may be only partly covered.
    return QPoint(std::min(zoom::ImageCoordinate(content.x(), m_zoom), picture.width() - 1),
                  std::min(zoom::ImageCoordinate(content.y(), m_zoom), picture.height() - 1));
}

void CZoomArea::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollSizes();
}

void CZoomArea::scrollContentsBy(int, int)
{
    viewport()->update();
    // Only scrolling from outside SetZoomAndScroll is announced here.
    if (m_nQuiet == 0)
        Announce();
}

void CZoomArea::wheelEvent(QWheelEvent* event)
{
    const QPoint pointer = event->position().toPoint();
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        PointerAt(pointer);
        return;
    }
    event->accept();
    if (PictureSize().isEmpty())
        return;
    // Partial deltas add up: two events of 60 make one step, one of 360 makes three, and any
    // remainder keeps its sign for later events.
    m_nWheel += event->angleDelta().y();
    while (std::abs(m_nWheel) >= kWheelNotch) {
        const bool in = m_nWheel > 0;
        m_nWheel -= in ? kWheelNotch : -kWheelNotch;
        ZoomAround(in ? zoom::StepIn(m_zoom) : zoom::StepOut(m_zoom), pointer);
    }
    PointerAt(pointer);
}
