// CLumivexView: the scrolling image view of a document window.
//
// Shows the document's image at a zoom (natural size to begin with), scrolled
// when it is larger than the window, or stretched over the whole client area
// (fit to window, a per-view toggle; any zoom command ends it, and ending it
// brings back the zoom and scroll position from before). Everything the image
// does not cover is light gray. The pixel under the mouse goes to status pane
// 0 as "x: %d  y: %d  color: %d" with y counted from the picture's top, at
// every zoom, and gaining the focus shows the document's elapsed time in pane 1.
#pragma once

#include <QImage>
#include <QPointer>

#include "document/lumivex_doc.h"
#include "ui/zoom_area.h"

class CLumivexView : public CZoomArea {
    Q_OBJECT
public:
    explicit CLumivexView(CLumivexDoc* document, QWidget* parent = nullptr);

    CLumivexDoc* GetDocument() const { return m_pDocument; }

    // The rectangle the image occupies in client coordinates before scrolling:
    // empty without an image, the client area when fitted, else the zoomed
    // image's size (the image's own size at 1). Scroll ranges follow it: a
    // page is the client size, a line a tenth of it; fitted or without an
    // image nothing scrolls.
    QRect GetImageRect() const override;
    QSize PictureSize() const override;
    bool ShowsZoom() const override { return !m_bFitToWindow && CZoomArea::ShowsZoom(); }
    void OnInitialUpdate();
    // View > Fit image to window.
    void OnFitToWindow();
    // The pixel readout for a point of the client area (empty outside the
    // image, while fitted, or without gray pixels).
    QString ReadoutAt(const QPoint& point) const;
    // The document's picture as shown, top-down (shares the view's pixels, no copy).
    QImage UprightPicture() { return Picture(); }

    bool m_bFitToWindow = false;

    // The background around the image.
    static QColor BackgroundColor() { return QColor(200, 200, 200); }

protected:
    void BeforeZoom() override;
    QPointF ImagePositionAt(const QPoint& point) const override;
    void PointerAt(const QPoint& point) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void OnUpdate();
    // The document's picture top-down, from its gray face or else its colour raster.
    const QImage& Picture();

    QPointer<CLumivexDoc> m_pDocument;
    QImage m_picture;
    CZoomedPicture m_zoomed;
    const void* m_pPictureSource = nullptr;
    QImage m_stretched;
    QPoint m_scrollBeforeFit;
};
