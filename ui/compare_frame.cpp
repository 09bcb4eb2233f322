/*
 * Shows two equal-size 8-bit gray pictures in one zoomable view: the source left of a divider
 * column and the result from that column on, or, in difference mode, their stretched absolute
 * difference over the whole view. Mouse presses and drags set the divider through DividerAt, which
 * maps a client x through the scroll position and zoom to the nearest column boundary; SetDivider
 * then clamps the column and repaints. The difference picture is built on first need and cached in
 * m_difference, which both painting and the pixel readout use. The frame wraps the view with a
 * toolbar action kept in two-way sync with the view's difference state, and closes itself once
 * either document is destroyed.
 */
#include "ui/compare_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QAction>
#include <QIcon>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>

#include "document/doc_host.h"
#include "document/lumivex_doc.h"
#include "ui/lumivex_view.h"
#include "ui/string_table.h"

namespace {

// |result - source| per pixel, stretched so that the largest difference is 255.
QImage Difference(const QImage& source, const QImage& result)
{
    // The output image is allocated first, so a failed allocation gives a null result, as does a
    // size mismatch.
    QImage difference(source.size(), QImage::Format_Grayscale8);
    if (difference.isNull() || result.size() != source.size())
        return {};
    int largest = 0;
    for (int y = 0; y < source.height(); ++y) {
        const uchar* s = source.constScanLine(y);
        const uchar* r = result.constScanLine(y);
        uchar* d = difference.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            // The subtraction happens in int, so the value is already 0..255 before the cast; one
            // byte is read per pixel, so both pictures must be 8-bit.
            d[x] = static_cast<uchar>(std::abs(r[x] - s[x]));
            largest = std::max<int>(largest, d[x]);
        }
    }
    // Nothing is stretched when every difference is 0 (which would also divide by zero) or when
    // the range already reaches 255.
    if (largest == 0 || largest == 255)
        return difference;
    uchar stretch[256];
    for (int level = 0; level < 256; ++level)
        stretch[level] = static_cast<uchar>(std::min(255, (255 * level + largest / 2) / largest));
    for (int y = 0; y < difference.height(); ++y) {
        uchar* d = difference.scanLine(y);
        for (int x = 0; x < difference.width(); ++x)
            d[x] = stretch[d[x]];
    }
    return difference;
}

}  // namespace

CCompareView::CCompareView(const QImage& source, const QImage& result, QWidget* parent)
    : CZoomArea(parent), m_source(source), m_result(result), m_nDivider(source.width() / 2)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // With mouse tracking on, moves reach mouseMoveEvent with no button held, so the readout
    // follows the pointer.
    viewport()->setMouseTracking(true);
    // paintEvent fills every exposed pixel, so the viewport is not cleared before painting.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::SplitHCursor);
}

void CCompareView::SetDivider(int column)
{
    // A column equal to the width is allowed and means the source fills the whole picture. The
    // early return skips repaints while a drag stays on one column.
    column = std::clamp(column, 0, PictureSize().width());
    if (column == m_nDivider)
        return;
    m_nDivider = column;
    viewport()->update();
}

void CCompareView::CentreDivider()
{
    const int left = GetScrollPosition().x();
    // The visible span runs from the scroll offset to whichever comes first, the image's right
    // edge or the viewport's. Example: scroll 100, image 1000 wide, viewport 400 gives right 500
    // and half-span 200; DividerAt adds the scroll back, giving content 300, the middle of
    // 100..500.
    const int right = std::min(GetImageRect().width(), left + viewport()->width());
    SetDivider(DividerAt((right - left) / 2));
}

void CCompareView::SetShowsDifference(bool shown)
{
    // The signal is emitted only on a real change, which ends the loop with the action's
    // setChecked.
    if (shown == m_bDifference)
        return;
    m_bDifference = shown;
    viewport()->update();
    emit DifferenceToggled(shown);
}

const QImage& CCompareView::DifferencePicture()
{
    // The difference is built once; nothing here changes m_source or m_result after construction,
    // so the cache stays valid.
    if (m_difference.IsNull())
        m_difference = CZoomedPicture(Difference(m_source.Picture(), m_result.Picture()));
    return m_difference.Picture();
}

QString CCompareView::ReadoutAt(const QPoint& point)
{
    bool onPicture = false;
    const QPoint pixel = ImagePixelAt(point, &onPicture);
    if (!onPicture)
        return {};
    // This matches what paintEvent draws: the difference level in difference mode, otherwise the
    // source left of the divider and the result from it on.
    const QImage& shown = m_bDifference ? DifferencePicture()
                                        : (pixel.x() < m_nDivider ? m_source.Picture() : m_result.Picture());
    // A null picture, such as a failed difference, gives an empty readout instead of reading its
    // scanlines.
    if (shown.isNull())
        return {};
    return QString::asprintf("x: %d  y: %d  color: %d", pixel.x(), pixel.y(),
                             static_cast<int>(shown.constScanLine(pixel.y())[pixel.x()]));
}

void CCompareView::PointerAt(const QPoint& point)
{
    if (CDocHost* host = TheDocHost())
        host->SetPaneText(0, ReadoutAt(point));
}

int CCompareView::DividerAt(int x) const
{
    const ZoomFactor z = Zoom();
    const long long content = static_cast<long long>(x) + GetScrollPosition().x();
    // The nearest column boundary: round(content / z).
    const long long column = (2 * content * z.den + z.num) / (2LL * z.num);
    // Points left of the picture give column 0, and points past its right edge give the width.
    return static_cast<int>(std::clamp<long long>(content < 0 ? 0 : column, 0, PictureSize().width()));
}

void CCompareView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect exposed = event->rect() & viewport()->rect();
    const QPoint scroll = GetScrollPosition();
    const QRect image = GetImageRect().translated(-scroll);
    // Exposed areas outside the image get the view background, since the opaque viewport is not
    // erased.
    QRegion background(exposed);
    background -= image;
    for (const QRect& rect : background)
        painter.fillRect(rect, CLumivexView::BackgroundColor());
    const QRect visible = exposed & image;
    if (visible.isEmpty())
        return;

    const ZoomFactor z = Zoom();
    if (m_bDifference) {
        // This call ensures m_difference is built before Render is used on it.
        DifferencePicture();
        painter.drawImage(visible.topLeft(), m_difference.Render(visible.translated(scroll), z));
        return;
    }
    // Left of the divider's screen column the source, from it on the result.
    const int split = zoom::ContentCoordinate(m_nDivider, z) - scroll.x();
    // split - 1 is used because QRect's bottom-right corner is inclusive, so the result starts
    // exactly at split.
    const QRect left = visible & QRect(QPoint(image.left(), image.top()), QPoint(split - 1, image.bottom()));
    const QRect right = visible & QRect(QPoint(split, image.top()), image.bottomRight());
    if (!left.isEmpty())
        painter.drawImage(left.topLeft(), m_source.Render(left.translated(scroll), z));
    if (!right.isEmpty())
        painter.drawImage(right.topLeft(), m_result.Render(right.translated(scroll), z));
    // The one-pixel divider is drawn over the result's first column, and only when that column
    // lies in the painted area.
    if (split >= visible.left() && split <= visible.right())
        painter.fillRect(QRect(split, visible.top(), 1, visible.height()), DividerColor());
}

void CCompareView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, and any press in difference mode, go to the zoom area's handling, and no drag
    // starts.
    if (event->button() != Qt::LeftButton || m_bDifference) {
        CZoomArea::mousePressEvent(event);
        return;
    }
    m_bDragging = true;
    SetDivider(DividerAt(event->position().toPoint().x()));
    PointerAt(event->position().toPoint());
}

void CCompareView::mouseMoveEvent(QMouseEvent* event)
{
    CZoomArea::mouseMoveEvent(event);
    if (m_bDragging)
        SetDivider(DividerAt(event->position().toPoint().x()));
    PointerAt(event->position().toPoint());
}

void CCompareView::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left-button release ends a drag.
    if (event->button() == Qt::LeftButton)
        m_bDragging = false;
    CZoomArea::mouseReleaseEvent(event);
}

CCompareFrame::CCompareFrame(CLumivexDoc* sourceDoc, const QImage& source, CLumivexDoc* resultDoc, const QImage& result,
                             QWidget* parent)
    : QMdiSubWindow(parent), m_pSourceDoc(sourceDoc), m_pResultDoc(resultDoc)
{
    // Closing deletes the frame, including the close that a document's destruction triggers.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(QStringLiteral(":/icons/document.png")));

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(body);
    bar->setObjectName(QStringLiteral("CompareBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_pDifference = bar->addAction(QString::fromLatin1(strings::kDifferenceItem));
    m_pDifference->setObjectName(QStringLiteral("Difference"));
    m_pDifference->setCheckable(true);
    m_pDifference->setShortcut(QKeySequence(Qt::Key_D));
    // D toggles only the window that holds focus, not every compare window.
    m_pDifference->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_pDifference->setStatusTip(QString::fromLatin1(strings::kDifferenceTip));
    m_pDifference->setToolTip(QString::fromLatin1(strings::kDifferenceTip));
    m_pView = new CCompareView(source, result, body);
    layout->addWidget(bar);
    layout->addWidget(m_pView, 1);
    setWidget(body);
    // The key works wherever the focus is inside the window.
    body->addAction(m_pDifference);
    // The two connections form a loop; it ends because setChecked emits toggled only on a change
    // and SetShowsDifference ignores its current value.
    connect(m_pDifference, &QAction::toggled, m_pView, &CCompareView::SetShowsDifference);
    connect(m_pView, &CCompareView::DifferenceToggled, m_pDifference, &QAction::setChecked);
    // Focusing the sub-window focuses the view, so keys reach it.
    setFocusProxy(m_pView);

    UpdateTitle();
    for (CLumivexDoc* document : {sourceDoc, resultDoc}) {
        connect(document, &CLumivexDoc::TitleChanged, this, &CCompareFrame::UpdateTitle);
        // Queued: the document is destroyed inside its window's destructor,
        // where nothing should run that asks the workbench about the active window.
        connect(document, &QObject::destroyed, this, &QWidget::close, Qt::QueuedConnection);
    }
}

void CCompareFrame::UpdateTitle()
{
    // A destroyed document nulls its QPointer, and the title then keeps its last text.
    if (m_pSourceDoc && m_pResultDoc)
        setWindowTitle(QString::fromLatin1(strings::kCompareTitle).arg(m_pSourceDoc->GetTitle(), m_pResultDoc->GetTitle()));
}
