// CZoomArea: a scroll area that shows a picture at a zoom.
//
// The picture's top-left sits at the client's top-left; the scroll bars range
// over the zoomed picture, a page being the client size and a line a tenth of
// it. The wheel scrolls; Ctrl+wheel zooms one ladder step per notch, keeping
// the image point under the pointer where it is. Menu zooms keep the point at
// the client's centre. Every change of zoom or scroll position is announced
// once, after it is complete (ViewMoved), so that other windows can follow.
#pragma once

#include <QAbstractScrollArea>

#include "ui/zoom.h"

class CZoomArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CZoomArea(QWidget* parent = nullptr);

    // The picture's size in image pixels; empty when there is nothing to zoom.
    virtual QSize PictureSize() const = 0;
    // Whether the zoom and scroll position now mean what they say (a view
    // stretched over its window neither leads nor follows others).
    virtual bool ShowsZoom() const { return !PictureSize().isEmpty(); }
    // The rectangle the picture occupies in content coordinates (before scrolling).
    virtual QRect GetImageRect() const;

    ZoomFactor Zoom() const { return m_zoom; }
    QPoint GetScrollPosition() const;
    // Scroll ranges from the image rectangle and the client size.
    void UpdateScrollSizes();

    // View > Zoom In, Zoom Out, Actual Size, Zoom to Window.
    void ZoomIn();
    void ZoomOut();
    void ActualSize();
    void ZoomToWindow();
    // Zoom z keeping the image point under client point anchor in place.
    void ZoomAround(ZoomFactor z, const QPoint& anchor);
    // Takes another window's zoom and scroll position, announcing nothing.
    void Follow(ZoomFactor z, const QPoint& scroll);
    // The image pixel under a client point, and whether that point is on the picture.
    QPoint ImagePixelAt(const QPoint& point, bool* onPicture = nullptr) const;

signals:
    // The zoom or the scroll position changed (not through Follow).
    void ViewMoved(CZoomArea* area);
    void ZoomChanged();

protected:
    // Called before a zoom command changes the zoom (a stretched view stops stretching).
    virtual void BeforeZoom() {}
    // The image position (in image pixels, fractional) under a client point.
    virtual QPointF ImagePositionAt(const QPoint& point) const;
    // The pointer is now over point of the client (after a move, a wheel zoom or scroll).
    virtual void PointerAt(const QPoint&) {}

    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void SetZoomAndScroll(ZoomFactor z, const QPointF& scroll);
    void Announce();

    ZoomFactor m_zoom{1, 1};
    int m_nQuiet = 0;  // > 0 while a change is being made: announce once, at its end
    int m_nWheel = 0;  // Ctrl+wheel rotation not yet turned into steps
};
