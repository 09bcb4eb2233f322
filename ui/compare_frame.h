// The before/after window: a result and the document it was made from in one
// view, at the same place and zoom.
//
// A vertical divider splits the view: left of it the source, right of it the
// result. Pressing the left mouse button anywhere puts the divider there, and
// dragging moves it; it stays on the same picture column when zooming and
// scrolling. The Difference button (or the D key) shows instead, over the
// whole view, |result - source| stretched so that the largest difference is
// white: level = (255 * d + max / 2) / max in integers, all black when the two
// are identical. The pixel readout reads whichever picture is under the
// pointer. The window is titled "Compare: source | result", follows renames,
// and closes when either document closes.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>

#include "ui/zoom_area.h"

class CLumivexDoc;
class QAction;

class CCompareView : public CZoomArea {
    Q_OBJECT
public:
    // Both pictures top-down 8-bit gray of one size.
    CCompareView(const QImage& source, const QImage& result, QWidget* parent = nullptr);

    QSize PictureSize() const override { return m_source.Size(); }

    // The first picture column shown from the result (0 to width).
    int Divider() const { return m_nDivider; }
    void SetDivider(int column);
    // The divider to the middle of the part of the picture the window shows.
    void CentreDivider();
    bool ShowsDifference() const { return m_bDifference; }
    void SetShowsDifference(bool shown);
    // |result - source| stretched to white, computed once.
    const QImage& DifferencePicture();
    // The pixel readout for a point of the client area ("x: %d  y: %d  color: %d", or empty off the picture).
    QString ReadoutAt(const QPoint& point);

    static QColor DividerColor() { return QColor(255, 200, 0); }

signals:
    void DifferenceToggled(bool shown);

protected:
    void PointerAt(const QPoint& point) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The divider's column for a client x: the picture column boundary nearest to it.
    int DividerAt(int x) const;

    CZoomedPicture m_source;
    CZoomedPicture m_result;
    CZoomedPicture m_difference;
    int m_nDivider = 0;
    bool m_bDifference = false;
    bool m_bDragging = false;
};

class CCompareFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    // source and result are the documents' pictures, top-down gray, of one size.
    CCompareFrame(CLumivexDoc* sourceDoc, const QImage& source, CLumivexDoc* resultDoc, const QImage& result,
                  QWidget* parent = nullptr);

    CCompareView* View() const { return m_pView; }
    QAction* DifferenceAction() const { return m_pDifference; }
    CLumivexDoc* SourceDocument() const { return m_pSourceDoc; }
    CLumivexDoc* ResultDocument() const { return m_pResultDoc; }

private:
    void UpdateTitle();

    QPointer<CLumivexDoc> m_pSourceDoc;
    QPointer<CLumivexDoc> m_pResultDoc;
    CCompareView* m_pView = nullptr;
    QAction* m_pDifference = nullptr;
};
