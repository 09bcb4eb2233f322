// The image view: drawing at natural size and fitted, scrolling, the pixel
// readout in pane 0 and the elapsed time in pane 1.
#include <QMdiArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

#include "tests/ui/ui_test_support.h"
#include "ui/string_table.h"

namespace {

using testing_support::MakeRandom;

const QRgb kBackground = qRgb(200, 200, 200);

}  // namespace

class ViewTest : public QObject {
    Q_OBJECT

private slots:
    // A 37 x 23 picture in a 120 x 90 client fits entirely, so both scroll ranges collapse to zero
    // and the bars hide, and the picture is drawn unscaled from the client's top-left corner.
    void aSmallImageSitsTopLeftOnGray()
    {
        CWorkbench bench;
        CLumivexDoc* document = bench.NewDocumentWith(MakeRandom(37, 23, 1));
        CChildFrame* frame = FrameOf(bench, document);
        SetClientSize(frame, QSize(120, 90));
        CLumivexView* view = frame->View();
        QCOMPARE(view->viewport()->size(), QSize(120, 90));
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        QVERIFY(!view->horizontalScrollBar()->isVisible() && !view->verticalScrollBar()->isVisible());

        const QImage shown = ShownIn(view);
        const CDibImage& image = *document->m_pImage;
        // Every client pixel is checked. Inside the 37 x 23 rectangle it must equal the gray level
        // of the image pixel at the same coordinates, and anywhere right of column 36 or below row
        // 22 it must be the background.
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb expected = x < 37 && y < 23 ? qRgb(LevelOnScreen(image, x, y), LevelOnScreen(image, x, y),
                                                              LevelOnScreen(image, x, y))
                                                       : kBackground;
                if (shown.pixel(x, y) != expected)
                    QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
            }
    }

    // A 700 x 500 picture in a 300 x 200 client gives a horizontal range of 0..400 and a vertical
    // one of 0..300. A page is the whole client and a line is a tenth of it, 30 and 20 pixels.
    void aLargeImageScrollsByPagesAndTenths()
    {
        CWorkbench bench;
        CLumivexDoc* document = bench.NewDocumentWith(MakeRandom(700, 500, 2));
        CChildFrame* frame = FrameOf(bench, document);
        SetClientSize(frame, QSize(300, 200));
        CLumivexView* view = frame->View();
        const QSize client = view->viewport()->size();
        QCOMPARE(client, QSize(300, 200));
        QScrollBar* h = view->horizontalScrollBar();
        QScrollBar* v = view->verticalScrollBar();
        QVERIFY(h->isVisible() && v->isVisible());
        QCOMPARE(h->maximum(), 700 - client.width());
        QCOMPARE(v->maximum(), 500 - client.height());
        QCOMPARE(h->pageStep(), client.width());
        QCOMPARE(v->pageStep(), client.height());
        QCOMPARE(h->singleStep(), client.width() / 10);
        QCOMPARE(v->singleStep(), client.height() / 10);

        // At the end of both ranges the last column and row meet the client's edges.
        h->setValue(h->maximum());
        v->setValue(v->maximum());
        const QImage shown = ShownIn(view);
        const CDibImage& image = *document->m_pImage;
        // With both bars at their maximum, screen pixel (x, y) shows image pixel (x + sx, y + sy).
        // Sampling every fifth column and seventh row keeps the loop short while still spanning
        // the client.
        const int sx = h->value();
        const int sy = v->value();
        for (int y = 0; y < client.height(); y += 7)
            for (int x = 0; x < client.width(); x += 5) {
                const int level = LevelOnScreen(image, x + sx, y + sy);
                QCOMPARE(shown.pixel(x, y), qRgb(level, level, level));
            }
        // Bottom-right client pixel (299, 199) plus the scroll (400, 300) lands on image pixel
        // (699, 499), the picture's last one.
        const int corner = LevelOnScreen(image, 699, 499);
        QCOMPARE(shown.pixel(client.width() - 1, client.height() - 1), qRgb(corner, corner, corner));
    }

    // Pane 0 reads out the image pixel under the pointer, in top-down coordinates offset by the
    // scroll position, and is emptied once the pointer leaves the picture.
    void theReadoutNamesThePixelUnderTheMouse()
    {
        CWorkbench bench;
        CLumivexDoc* document = bench.NewDocumentWith(MakeRandom(400, 300, 3));
        CChildFrame* frame = FrameOf(bench, document);
        SetClientSize(frame, QSize(150, 100));
        CLumivexView* view = frame->View();
        view->horizontalScrollBar()->setValue(31);
        view->verticalScrollBar()->setValue(17);
        const CDibImage& image = *document->m_pImage;

        MoveMouse(view, QPoint(0, 0));
        // y is counted from the top: stored row height - 1 - 17.
        QCOMPARE(bench.Frame().PaneText(0), QString("x: 31  y: 17  color: %1").arg(image.GetPixel(31, 300 - 1 - 17)));
        // Pointer (9, 4) plus scroll (31, 17) is image pixel (40, 21), which GetPixel finds at
        // stored row 300 - 1 - 21 = 278.
        MoveMouse(view, QPoint(9, 4));
        QCOMPARE(bench.Frame().PaneText(0), QString("x: 40  y: 21  color: %1").arg(image.GetPixel(40, 300 - 1 - 21)));

        // Beyond the image's right or bottom edge the pane empties.
        view->horizontalScrollBar()->setValue(0);
        view->verticalScrollBar()->setValue(0);
        // A 20 x 10 picture in a 100 x 80 client leaves empty client area right of and below it,
        // so both edges can be probed at natural size.
        CLumivexDoc* small = bench.NewDocumentWith(MakeRandom(20, 10, 4));
        CChildFrame* smallFrame = FrameOf(bench, small);
        SetClientSize(smallFrame, QSize(100, 80));
        // (19, 9) is the picture's last pixel, so the readout still names it; (20, 5) is one
        // column past the right edge and (5, 10) one row past the bottom.
        MoveMouse(smallFrame->View(), QPoint(19, 9));
        QVERIFY(bench.Frame().PaneText(0).startsWith("x: 19  y: 9  color: "));
        MoveMouse(smallFrame->View(), QPoint(20, 5));
        QCOMPARE(bench.Frame().PaneText(0), QString());
        MoveMouse(smallFrame->View(), QPoint(5, 10));
        QCOMPARE(bench.Frame().PaneText(0), QString());
    }

    // Fit stretches the picture to exactly the client rectangle, ignoring proportions, so no
    // scroll range is left. Toggling it again restores the ranges from natural size.
    void fitStretchesOverTheWholeClientArea()
    {
        CWorkbench bench;
        CLumivexDoc* document = bench.NewDocumentWith(MakeRandom(400, 300, 5));
        CChildFrame* frame = FrameOf(bench, document);
        SetClientSize(frame, QSize(150, 100));
        CLumivexView* view = frame->View();
        const int hMax = view->horizontalScrollBar()->maximum();
        const int vMax = view->verticalScrollBar()->maximum();
        QVERIFY(hMax > 0 && vMax > 0);

        QAction* fit = bench.Frame().Action(ids::kFitToWindow);
        QVERIFY(fit->isEnabled() && !fit->isChecked());
        // processEvents lets any queued work from the trigger run before the view's flag, the
        // action's check and the toolbar button are inspected.
        fit->trigger();
        QCoreApplication::processEvents();
        QVERIFY(view->m_bFitToWindow);
        QVERIFY(fit->isChecked());
        // The button Qt made for the action on the toolbar is checked too, so its state is seen to
        // follow the action.
        auto* button = qobject_cast<QToolButton*>(bench.Frame().ToolBar()->widgetForAction(fit));
        QVERIFY(button && button->isChecked());
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);

        const QSize client = view->viewport()->size();
        QCOMPARE(view->GetImageRect(), QRect(QPoint(0, 0), client));
        const QImage shown = ShownIn(view);
        const CDibImage& image = *document->m_pImage;
        const auto gray = [](int level) { return qRgb(level, level, level); };
        // Column x maps to source column x * 400 / width with integer division. For a client 160
        // wide, column 3 shows source column 1200 / 160 = 7.
        QCOMPARE(shown.pixel(0, 0), gray(LevelOnScreen(image, 0, 0)));
        // Nearest pixels, never averaged: column x shows source column x * 400 / width.
        for (int y = 0; y < client.height(); ++y)
            for (int x = 0; x < client.width(); ++x)
                if (shown.pixel(x, y) != gray(LevelOnScreen(image, x * 400 / client.width(), y * 300 / client.height())))
                    QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
        // Pane 0 is seeded so that the empty text afterwards shows the move cleared it: a
        // stretched picture gives no readout.
        bench.Frame().SetPaneText(0, "before");
        MoveMouse(view, QPoint(5, 5));
        QCOMPARE(bench.Frame().PaneText(0), QString());

        // A second toggle brings the natural size and its scroll ranges back.
        fit->trigger();
        QCoreApplication::processEvents();
        QVERIFY(!view->m_bFitToWindow && !fit->isChecked() && !button->isChecked());
        // Equal maxima show that the natural-size ranges are computed again from the picture and
        // client, just as before the stretch.
        QCOMPARE(view->horizontalScrollBar()->maximum(), hMax);
        QCOMPARE(view->verticalScrollBar()->maximum(), vMax);
    }

    // The newest document's window is the active one. The single Fit action reflects the flag of
    // whichever view is active, while each view keeps its own flag.
    void fitBelongsToEachView()
    {
        CWorkbench bench;
        CLumivexDoc* first = bench.NewDocumentWith(MakeRandom(40, 30, 6));
        CLumivexDoc* second = bench.NewDocumentWith(MakeRandom(40, 30, 7));
        QAction* fit = bench.Frame().Action(ids::kFitToWindow);
        fit->trigger();  // on the second, the active one
        QVERIFY(FrameOf(bench, second)->View()->m_bFitToWindow);
        QVERIFY(!FrameOf(bench, first)->View()->m_bFitToWindow);
        // Activating another window reloads the shared action's check from that window's view,
        // unchecked for the first and checked again for the second.
        bench.Frame().MdiArea()->setActiveSubWindow(FrameOf(bench, first));
        QVERIFY(!fit->isChecked());
        bench.Frame().MdiArea()->setActiveSubWindow(FrameOf(bench, second));
        QVERIFY(fit->isChecked());
    }

    // OnFileNew opens a window with no picture, so there is nothing to scroll and the whole client
    // is background.
    void aDocumentWithoutImageIsAllGray()
    {
        CWorkbench bench;
        bench.app.OnFileNew();
        CChildFrame* frame = bench.Frame().ActiveChildFrame();
        QVERIFY(frame && !frame->Document()->HasImage());
        CLumivexView* view = frame->View();
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        const QImage shown = ShownIn(view);
        for (int y = 0; y < shown.height(); y += 4)
            for (int x = 0; x < shown.width(); x += 4)
                QCOMPARE(shown.pixel(x, y), kBackground);
        // Unlike a stretched picture, an empty document leaves pane 0 untouched when the pointer
        // moves.
        bench.Frame().SetPaneText(0, "unchanged");
        MoveMouse(view, QPoint(3, 3));
        QCOMPARE(bench.Frame().PaneText(0), QString("unchanged"));
        // Fit is available for any document window.
        QVERIFY(bench.Frame().Action(ids::kFitToWindow)->isEnabled());
    }

    // A colour bitmap with no gray levels is drawn in its own colours at natural size.
    void aPictureWithoutGrayFaceShowsItsColours()
    {
        CWorkbench bench;
        auto image = std::make_unique<CDibImage>();
        auto raster = std::make_unique<CRgbRaster>();
        raster->width = 4;
        raster->height = 2;
        // Three bytes per pixel in red, green, blue order, rows from the top. The first row is
        // red, green, blue and (10, 20, 30); the second is (1, 2, 3), (4, 5, 6), (7, 8, 9) and
        // (250, 251, 252).
        raster->rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10,  20,  30,  // top row
                       1,   2, 3, 4, 5,   6, 7, 8, 9,   250, 251, 252};
        // The raster's size and the image's m_nWidth and m_nHeight are set to the same 4 x 2; the
        // image gets only this bitmap.
        image->m_pBitmap = std::move(raster);
        image->m_nWidth = 4;
        image->m_nHeight = 2;
        CLumivexDoc* document = bench.NewDocumentWith(std::move(image));
        CLumivexView* view = FrameOf(bench, document)->View();
        const QImage shown = ShownIn(view);
        QCOMPARE(shown.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(shown.pixel(3, 0), qRgb(10, 20, 30));
        QCOMPARE(shown.pixel(3, 1), qRgb(250, 251, 252));
        // Column 4 is one past the 4-pixel width, so it is background.
        QCOMPARE(shown.pixel(4, 0), kBackground);
        // Without gray levels there is nothing to read out.
        bench.Frame().SetPaneText(0, "x");
        // Here pane 0 is cleared rather than kept, in contrast to a document with no image at all.
        MoveMouse(view, QPoint(1, 1));
        QCOMPARE(bench.Frame().PaneText(0), QString());
    }

    // Pane 1 shows the active document's elapsed time, "Time (s):" followed by m_strElapsed, and
    // is emptied for a document without one.
    void activatingAWindowShowsItsDocumentsTime()
    {
        CWorkbench bench;
        CLumivexDoc* processed = bench.NewDocumentWith(MakeRandom(8, 8, 8));
        processed->m_strElapsed = "0.047";
        processed->ShowElapsedTime();
        QCOMPARE(bench.Frame().PaneText(1), QString("Time (s):0.047"));
        // The newly opened document has no elapsed time, and opening it makes its window active,
        // so pane 1 is cleared.
        CLumivexDoc* opened = bench.NewDocumentWith(MakeRandom(8, 8, 9));
        QCOMPARE(bench.Frame().PaneText(1), QString());
        bench.Frame().MdiArea()->setActiveSubWindow(FrameOf(bench, processed));
        QCOMPARE(bench.Frame().PaneText(1), QString("Time (s):0.047"));
        bench.Frame().MdiArea()->setActiveSubWindow(FrameOf(bench, opened));
        QCOMPARE(bench.Frame().PaneText(1), QString());
        // The view's focus shows its document's time too.
        FrameOf(bench, processed)->View()->setFocus();
        // sendEvent delivers the focus-in at once, so the pane can be checked right after without
        // waiting for the window system to move focus.
        QFocusEvent focusIn(QEvent::FocusIn);
        QCoreApplication::sendEvent(FrameOf(bench, processed)->View(), &focusIn);
        QCOMPARE(bench.Frame().PaneText(1), QString("Time (s):0.047"));
    }
};

// QTEST_MAIN supplies main, creating the application object the widgets need and running each
// private slot as a test function.
QTEST_MAIN(ViewTest)
#include "view_test.moc"
