// Zooming a document window: the ladder, the View menu's zoom items and keys,
// Ctrl+wheel, drawing enlarged and reduced, the pixel readout at every zoom,
// Fit image to window beside zoom, and windows that move together.
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QWheelEvent>

#include "tests/ui/ui_test_support.h"
#include "ui/string_table.h"
#include "ui/view_sync.h"

// Failure messages name zooms as fractions.
namespace QTest {
// QTest uses this specialization when a QCOMPARE of two ZoomFactor values fails, printing for
// example 2/3. The string must come from new[], which qstrdup provides, because QTest frees it
// with delete[].
template <>
inline char* toString(const ZoomFactor& z)
{
    return qstrdup(qPrintable(QString("%1/%2").arg(z.num).arg(z.den)));
}
}  // namespace QTest

namespace {

using testing_support::MakeRandom;

const QRgb kBackground = qRgb(200, 200, 200);

// An opaque gray whose red, green and blue all equal level, matching how the views show a gray
// picture.
QRgb Gray(int level)
{
    return qRgb(level, level, level);
}

void Wheel(CLumivexView* view, const QPoint& point, int notches, Qt::KeyboardModifiers modifiers)
{
    // Each notch is 120 units of vertical angle delta, one standard wheel step. Positive notches
    // turn the wheel away from the user, and the modifiers decide whether the view zooms or
    // scrolls.
    QWheelEvent wheel(QPointF(point), view->viewport()->mapToGlobal(QPointF(point)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    // The event goes to the viewport, the widget inside the scroll area that receives wheel input.
    QCoreApplication::sendEvent(view->viewport(), &wheel);
}

// A document window of a random picture with a client area of client.
CChildFrame* OpenPicture(CWorkbench& bench, int width, int height, int seed, const QSize& client = QSize(150, 100))
{
    // By default the client is 150 x 100, smaller than most pictures used here, so they scroll at
    // 100%.
    CChildFrame* frame = FrameOf(bench, bench.NewDocumentWith(MakeRandom(width, height, seed)));
    SetClientSize(frame, client);
    return frame;
}

}  // namespace

class ZoomTest : public QObject {
    Q_OBJECT

private slots:
    // The walk starts at the smallest step and calls StepIn until it returns its own argument,
    // which happens only at the top. It records each step's text, so 1/12 reads 8.33%.
    void theLadderRunsFromOneSixteenthTo32()
    {
        QStringList steps;
        ZoomFactor z = zoom::Ladder().front();
        steps.append(z.Text());
        while (!(zoom::StepIn(z) == z)) {
            z = zoom::StepIn(z);
            steps.append(z.Text());
        }
        QCOMPARE(steps, (QStringList{"6.25%", "8.33%", "12.5%", "16.7%", "25%", "33.3%", "50%", "66.7%", "100%", "200%",
                                     "300%", "400%", "600%", "800%", "1200%", "1600%", "2400%", "3200%"}));
        // Stepping past either end returns the same factor, and 2/3 steps out to its neighbour
        // below, 1/2.
        QCOMPARE(zoom::StepOut(ZoomFactor{1, 16}), (ZoomFactor{1, 16}));
        QCOMPARE(zoom::StepIn(ZoomFactor{32, 1}), (ZoomFactor{32, 1}));
        QCOMPARE(zoom::StepOut(ZoomFactor{2, 3}), (ZoomFactor{1, 2}));
        // A zoom between steps (from Zoom to Window) goes to the next step either way.
        QCOMPARE(zoom::StepIn(ZoomFactor{7, 5}), (ZoomFactor{2, 1}));
        // 7/5 is 1.4, between 100% and 200%, so stepping out lands on 1/1.
        QCOMPARE(zoom::StepOut(ZoomFactor{7, 5}), (ZoomFactor{1, 1}));
    }

    // Each row gives a picture size, a client size and the expected fit as a reduced fraction.
    void zoomToWindowKeepsProportionsWithinTheLadder_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        // 150 / 400 = 0.375 against 100 / 300 = 0.333, so the smaller, 1/3, wins. For the tall
        // window 100 / 400 = 1/4 beats 400 / 300.
        QTest::newRow("wide window") << QSize(400, 300) << QSize(150, 100) << 1 << 3;
        QTest::newRow("tall window") << QSize(400, 300) << QSize(100, 400) << 1 << 4;
        QTest::newRow("enlarges") << QSize(400, 300) << QSize(800, 700) << 2 << 1;
        // 1400 / 1000 = 1.4 against 900 / 100 = 9 gives 7/5, kept although it is no ladder step.
        // Then 100 / 4000 = 1/40 is raised to 1/16, and 1000 / 10 = 100 is capped at 32. An empty
        // picture gives 1/1.
        QTest::newRow("between steps") << QSize(1000, 100) << QSize(1400, 900) << 7 << 5;
        QTest::newRow("no smaller than 1/16") << QSize(4000, 3000) << QSize(100, 100) << 1 << 16;
        QTest::newRow("no larger than 32") << QSize(10, 10) << QSize(1000, 500) << 32 << 1;
        QTest::newRow("no picture") << QSize() << QSize(100, 100) << 1 << 1;
    }
    void zoomToWindowKeepsProportionsWithinTheLadder()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, client);
        QFETCH(int, num);
        QFETCH(int, den);
        // Numerator and denominator are compared separately, so ToFit must return the fraction in
        // the listed form, 1/3 and not 2/6.
        const ZoomFactor z = zoom::ToFit(picture, client);
        QCOMPARE(z.num, num);
        QCOMPARE(z.den, den);
    }

    void screenAndImageCoordinates()
    {
        // ceil(length * z) screen pixels; the image pixel at a screen pixel's centre.
        QCOMPARE(zoom::Scaled(400, ZoomFactor{1, 3}), 134);
        // Scaled rounds up: 400 * 1/3 = 133.33 gives 134, 400 * 2/3 = 266.67 gives 267, and 400 *
        // 8 is exactly 3200.
        QCOMPARE(zoom::Scaled(400, ZoomFactor{2, 3}), 267);
        QCOMPARE(zoom::Scaled(400, ZoomFactor{8, 1}), 3200);
        // ImageCoordinate divides the screen pixel's centre by the zoom and floors it. 7.5 / 4 =
        // 1.875 gives 1, 8.5 / 4 = 2.125 gives 2, 5.5 * 3/2 = 8.25 gives 8 and 0.5 * 2 = 1.
        // Finally -0.5 gives -1, so negatives round down, not toward zero.
        QCOMPARE(zoom::ImageCoordinate(7, ZoomFactor{4, 1}), 1);
        QCOMPARE(zoom::ImageCoordinate(8, ZoomFactor{4, 1}), 2);
        QCOMPARE(zoom::ImageCoordinate(5, ZoomFactor{2, 3}), 8);
        QCOMPARE(zoom::ImageCoordinate(0, ZoomFactor{1, 2}), 1);
        QCOMPARE(zoom::ImageCoordinate(-1, ZoomFactor{1, 1}), -1);
        // ContentCoordinate maps the other way and floors: 3 * 4 = 12 and 5 * 2/3 = 3.33 gives 3.
        QCOMPARE(zoom::ContentCoordinate(3, ZoomFactor{4, 1}), 12);
        QCOMPARE(zoom::ContentCoordinate(5, ZoomFactor{2, 3}), 3);
    }

    void theViewMenuHoldsTheNewItemsAfterTheDescribedOnes()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        OpenPicture(bench, 40, 30, 1);
        QStringList view;
        // actions()[1] is the second top-level menu, the View menu here. Separators are recorded
        // as "---" so that both order and grouping are compared.
        for (QAction* item : frame.menuBar()->actions()[1]->menu()->actions())
            view.append(item->isSeparator() ? QString("---") : item->text());
        QCOMPARE(view, (QStringList{"&Toolbar", "&Status Bar", "---", "&Histogram", "---", "&Fit image to window", "---",
                                    "Zoom &In\tCtrl++", "Zoom &Out\tCtrl+-", "&Actual Size\tCtrl+0", "Zoom to &Window", "---",
                                    "&Synchronize Views", "Compare with &Source", "---", "Stat&istics"}));
        // Each added command is checked three ways: the frame finds an action by its id, the
        // action carries that id as data, and its status tip is the given prompt.
        const struct {
            int id;
            const char* prompt;
        } added[] = {
            {32800, "Enlarge the picture by one step"},
            {32801, "Reduce the picture by one step"},
            {32802, "Show the picture at its natural size, one screen pixel per pixel"},
            {32803, "Show the whole picture in the window, keeping its proportions"},
            {32804, "Zoom and scroll every window of the same picture size together with the active one"},
            {32805, "Show the picture and the one it was made from in one window, divided where you drag"},
        };
        for (const auto& item : added) {
            QAction* action = frame.Action(item.id);
            QVERIFY(action);
            QCOMPARE(action->data().toInt(), item.id);
            QCOMPARE(action->statusTip(), QString(item.prompt));
        }
        // Ctrl+= is a second shortcut for zooming in, and theKeysZoomInOutAndBack presses it.
        QCOMPARE(frame.Action(ids::kZoomIn)->shortcuts(),
                 (QList<QKeySequence>{QKeySequence("Ctrl++"), QKeySequence("Ctrl+=")}));
        QCOMPARE(frame.Action(ids::kZoomOut)->shortcut(), QKeySequence("Ctrl+-"));
        QCOMPARE(frame.Action(ids::kActualSize)->shortcut(), QKeySequence("Ctrl+0"));
        QVERIFY(frame.Action(ids::kSynchronizeViews)->isCheckable());
        // The toolbar keeps its four buttons.
        QCOMPARE(frame.ToolBar()->actions().size(), qsizetype(4));

        // The zoom pane comes after the five described ones, which keep their places.
        for (int pane = 0; pane < 4; ++pane)
            QVERIFY(frame.Pane(pane)->x() < frame.Pane(pane + 1)->x());
        // Pane 5 holds the active view's zoom as a percentage and lies right of pane 4, after
        // panes 0 to 4, which the loop above checks are ordered left to right.
        QVERIFY(frame.Pane(4)->x() < frame.Pane(5)->x());
        QCOMPARE(frame.PaneText(5), QString("100%"));
        // Closing the only window empties the zoom pane and disables Zoom In and Compare with
        // Source.
        frame.Action(ids::kFileClose)->trigger();
        CWorkbench::FlushDeletes();
        QCOMPARE(frame.PaneText(5), QString());
        QVERIFY(!frame.Action(ids::kZoomIn)->isEnabled());
        QVERIFY(!frame.Action(ids::kCompareWithSource)->isEnabled());
    }

    void theKeysZoomInOutAndBack()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        CLumivexView* view = OpenPicture(bench, 400, 300, 2)->View();
        // The frame is made the active window, and the test waits until it is, so the key clicks
        // reach the focused view.
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        view->setFocus();
        // Each click goes to the focused widget if there is one, else to the frame, always with
        // Ctrl held.
        const auto press = [&](Qt::Key key) {
            QTest::keyClick(frame.focusWidget() ? frame.focusWidget() : &frame, key, Qt::ControlModifier);
        };
        // Ctrl+= takes 100% to 200% and Ctrl++ to 300%. Three Ctrl+- go 300 to 200 to 100 to
        // 66.7%, and Ctrl+0 returns to 1/1.
        press(Qt::Key_Equal);
        QCOMPARE(view->Zoom(), (ZoomFactor{2, 1}));
        press(Qt::Key_Plus);
        QCOMPARE(view->Zoom(), (ZoomFactor{3, 1}));
        QCOMPARE(frame.PaneText(5), QString("300%"));
        press(Qt::Key_Minus);
        press(Qt::Key_Minus);
        press(Qt::Key_Minus);
        QCOMPARE(view->Zoom(), (ZoomFactor{2, 3}));
        QCOMPARE(frame.PaneText(5), QString("66.7%"));
        press(Qt::Key_0);
        QCOMPARE(view->Zoom(), (ZoomFactor{1, 1}));

        // At the ends of the ladder the step that would leave it is disabled.
        for (int i = 0; i < 20; ++i)
            frame.Action(ids::kZoomIn)->trigger();
        // Twenty steps is more than the ladder's length, so the zoom stops at 32/1 however many
        // are sent.
        QCOMPARE(view->Zoom(), (ZoomFactor{32, 1}));
        QVERIFY(!frame.Action(ids::kZoomIn)->isEnabled() && frame.Action(ids::kZoomOut)->isEnabled());
        // At 32 the 400-pixel width spans 12800 screen pixels, so the horizontal range is that
        // minus the viewport width.
        QCOMPARE(view->horizontalScrollBar()->maximum(), 400 * 32 - view->viewport()->width());
        for (int i = 0; i < 20; ++i)
            frame.Action(ids::kZoomOut)->trigger();
        QCOMPARE(view->Zoom(), (ZoomFactor{1, 16}));
        QVERIFY(frame.Action(ids::kZoomIn)->isEnabled() && !frame.Action(ids::kZoomOut)->isEnabled());
    }

    void theReadoutNamesThePixelUnderThePointerAtEveryZoom_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<QPoint>("scroll");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPoint>("pixel");  // (-1, -1): off the picture, empty readout
        // At 3 with scroll (31, 17), pointer (5, 4) is content (36, 21), and dividing by 3 names
        // pixel (12, 7). Screen columns 0 to 2 all show image column 0, and column 3 starts column
        // 1.
        QTest::newRow("1, scrolled") << 1 << 1 << QPoint(31, 17) << QPoint(0, 0) << QPoint(31, 17);
        QTest::newRow("3, scrolled") << 3 << 1 << QPoint(31, 17) << QPoint(5, 4) << QPoint(12, 7);
        QTest::newRow("3, last screen pixel of a square") << 3 << 1 << QPoint(0, 0) << QPoint(2, 2) << QPoint(0, 0);
        QTest::newRow("3, first of the next") << 3 << 1 << QPoint(0, 0) << QPoint(3, 2) << QPoint(1, 0);
        // At 8 the content (807, 607) gives 100.875 and 75.875, so pixel (100, 75). One screen
        // pixel further, (808, 608), starts exactly at (101, 76).
        QTest::newRow("8, deep") << 8 << 1 << QPoint(800, 600) << QPoint(7, 7) << QPoint(100, 75);
        QTest::newRow("8, next square") << 8 << 1 << QPoint(800, 600) << QPoint(8, 8) << QPoint(101, 76);
        // The scroll is at its maximum for a 150 x 100 client, so the last client pixel is content
        // (12799, 9599), and dividing by 32 gives (399, 299).
        QTest::newRow("32, bottom-right corner")
            << 32 << 1 << QPoint(400 * 32 - 150, 300 * 32 - 100) << QPoint(149, 99) << QPoint(399, 299);
        // At 2/3 the content (10, 20) has centres 10.5 * 3/2 = 15.75 and 20.5 * 3/2 = 30.75, so
        // pixel (15, 30).
        QTest::newRow("2/3") << 2 << 3 << QPoint(10, 20) << QPoint(0, 0) << QPoint(15, 30);
        QTest::newRow("1/2") << 1 << 2 << QPoint(0, 0) << QPoint(0, 0) << QPoint(1, 1);
        QTest::newRow("1/3") << 1 << 3 << QPoint(0, 0) << QPoint(10, 5) << QPoint(31, 16);
        // At 1/3 column 133's centre maps to 133.5 * 3 = 400.5, past the last column. Column 133
        // still lies within the Scaled(400, 1/3) = 134 covered columns, so the readout must name
        // column 399. Column 134 is outside and empties the pane.
        QTest::newRow("1/3, partly covered last column") << 1 << 3 << QPoint(0, 0) << QPoint(133, 5) << QPoint(399, 16);
        QTest::newRow("1/3, right of the picture") << 1 << 3 << QPoint(0, 0) << QPoint(134, 5) << QPoint(-1, -1);
    }
    void theReadoutNamesThePixelUnderThePointerAtEveryZoom()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(QPoint, scroll);
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, pixel);
        CWorkbench bench;
        CChildFrame* frame = OpenPicture(bench, 400, 300, 3);
        CLumivexView* view = frame->View();
        QCOMPARE(view->viewport()->size(), QSize(150, 100));
        // Follow sets the zoom and the scroll position together, placing the view directly without
        // stepping the ladder.
        view->Follow(ZoomFactor{num, den}, scroll);
        QCOMPARE(view->GetScrollPosition(), scroll);
        // Pane 0 is seeded so that an empty expected readout shows the move cleared it.
        bench.Frame().SetPaneText(0, "before");
        MoveMouse(view, pointer);
        const CDibImage& image = *frame->Document()->m_pImage;
        const QString expected = pixel.x() < 0 ? QString()
                                               : QString("x: %1  y: %2  color: %3")
                                                     .arg(pixel.x())
                                                     .arg(pixel.y())
                                                     .arg(LevelOnScreen(image, pixel.x(), pixel.y()));
        QCOMPARE(bench.Frame().PaneText(0), expected);
    }

    // At 4/1 with scroll (13, 9), screen pixel (x, y) shows image pixel ((x + 13) / 4, (y + 9) /
    // 4), so screen (0, 0) is image (3, 2) and screen (3, 0) already image (4, 2). Every pixel is
    // compared exactly, so none may be smoothed.
    void enlargedPixelsAreCrispSquares()
    {
        CWorkbench bench;
        CChildFrame* frame = OpenPicture(bench, 400, 300, 4);
        CLumivexView* view = frame->View();
        const CDibImage& image = *frame->Document()->m_pImage;
        view->Follow(ZoomFactor{4, 1}, QPoint(13, 9));
        const QImage shown = ShownIn(view);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != Gray(LevelOnScreen(image, (x + 13) / 4, (y + 9) / 4)))
                    QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
    }

    void reducedPicturesAreAreaMeans()
    {
        CWorkbench bench;
        CChildFrame* frame = OpenPicture(bench, 400, 300, 5);
        CLumivexView* view = frame->View();
        const CDibImage& image = *frame->Document()->m_pImage;
        // Half: each screen pixel the rounded mean of its 2 x 2 block.
        view->Follow(ZoomFactor{1, 2}, QPoint(10, 6));
        QImage shown = ShownIn(view);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const int ix = 2 * (x + 10), iy = 2 * (y + 6);
                const int sum = LevelOnScreen(image, ix, iy) + LevelOnScreen(image, ix + 1, iy) +
                                LevelOnScreen(image, ix, iy + 1) + LevelOnScreen(image, ix + 1, iy + 1);
                // (sum + 2) / 4 rounds the mean of four halves up: a sum of 5 (mean 1.25) gives 1,
                // and a sum of 6 (mean 1.5) gives 2.
                if (shown.pixel(x, y) != Gray((sum + 2) / 4))
                    QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
            }

        // Two thirds of a pixel checkerboard: every screen pixel mixes black and
        // white (nearest pixels would show only the two).
        CChildFrame* board = FrameOf(
            bench, bench.NewDocumentWith(MakePicture(90, 60, [](int x, int y) { return (x + y) % 2 ? 255 : 0; })));
        SetClientSize(board, QSize(150, 100));
        // At 2/3 the 90 x 60 board covers 60 x 40 screen pixels. Each one's red must lie strictly
        // between 40 and 215, well away from pure black and white.
        board->View()->Follow(ZoomFactor{2, 3}, QPoint(0, 0));
        shown = ShownIn(board->View());
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                QVERIFY(qRed(shown.pixel(x, y)) > 40 && qRed(shown.pixel(x, y)) < 215);
        // Column 60 and row 40 are the first outside the covered 60 x 40, so they show background.
        QCOMPARE(shown.pixel(60, 5), kBackground);
        QCOMPARE(shown.pixel(5, 40), kBackground);

        // A flat picture stays flat at any reduction, to its last partly covered pixel.
        CChildFrame* flat = FrameOf(bench, bench.NewDocumentWith(MakePicture(400, 300, [](int, int) { return 77; })));
        SetClientSize(flat, QSize(150, 100));
        for (ZoomFactor z : {ZoomFactor{1, 3}, ZoomFactor{1, 6}, ZoomFactor{1, 16}}) {
            flat->View()->Follow(z, QPoint(0, 0));
            shown = ShownIn(flat->View());
            // Scaled rounds up so the partly covered last pixel counts: 1/3 gives 134 x 100, 1/6
            // gives 67 x 50 and 1/16 gives 25 x 19.
            const QSize covered = zoom::Scaled(QSize(400, 300), z);
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 150; ++x)
                    QCOMPARE(shown.pixel(x, y), x < covered.width() && y < covered.height() ? Gray(77) : kBackground);
        }
    }

    void ctrlWheelZoomsAroundThePointerAndTheWheelScrolls()
    {
        CWorkbench bench;
        CChildFrame* frame = OpenPicture(bench, 400, 300, 6);
        CLumivexView* view = frame->View();
        // At 1/1 scrolled to (100, 50), pointer (40, 30) is over image pixel (140, 80). The
        // readout there is the reference for the enlarged zooms.
        view->Follow(ZoomFactor{1, 1}, QPoint(100, 50));
        const QPoint pointer(40, 30);
        QCOMPARE(view->ImagePixelAt(pointer), QPoint(140, 80));
        const QString readout = view->ReadoutAt(pointer);
        QVERIFY(readout.startsWith("x: 140  y: 80  color: "));

        // The notches step the ladder: +1 takes 1 to 2, +2 takes 2 to 3 to 4, -3 takes 4 to 3 to 2
        // to 1, and -2 takes 1 to 2/3 to 1/2.
        for (const auto& [notches, expected] : {std::pair{1, ZoomFactor{2, 1}}, std::pair{2, ZoomFactor{4, 1}},
                                                std::pair{-3, ZoomFactor{1, 1}}, std::pair{-2, ZoomFactor{1, 2}}}) {
            Wheel(view, pointer, notches, Qt::ControlModifier);
            QCOMPARE(view->Zoom(), expected);
            QCOMPARE(bench.Frame().PaneText(5), expected.Text());
            if (expected.Reduces()) {
                // The screen pixel under the pointer still covers that image pixel
                // (and the readout names the one at its centre).
                const QPoint content = pointer + view->GetScrollPosition();
                // The inequality says image pixel p lies in screen pixel c's span [c * den / num,
                // (c + 1) * den / num). At 1/2 it demands c * 2 <= 140 < (c + 1) * 2, so c must be
                // 70.
                for (int axis = 0; axis < 2; ++axis) {
                    const int c = axis ? content.y() : content.x();
                    const int pixel = axis ? 80 : 140;
                    QVERIFY(c * expected.den <= pixel * expected.num && pixel * expected.num < (c + 1) * expected.den);
                }
                // When reduced, the pane is compared with ReadoutAt rather than the 1/1 readout,
                // since it names the pixel at the screen pixel's centre, which may differ from
                // (140, 80).
                QCOMPARE(bench.Frame().PaneText(0), view->ReadoutAt(pointer));
                continue;
            }
            // The pixel under the pointer stays, and the pane says so at once.
            QCOMPARE(view->ImagePixelAt(pointer), QPoint(140, 80));
            QCOMPARE(bench.Frame().PaneText(0), readout);
        }

        // The wheel alone scrolls down by three lines, the zoom unchanged.
        const QPoint before = view->GetScrollPosition();
        // One notch back without Ctrl scrolls instead of zooming, moving only vertically.
        Wheel(view, pointer, -1, Qt::NoModifier);
        QCOMPARE(view->Zoom(), (ZoomFactor{1, 2}));
        QCOMPARE(view->GetScrollPosition().x(), before.x());
        QCOMPARE(view->GetScrollPosition().y(), before.y() + 3 * view->verticalScrollBar()->singleStep());
    }

    void zoomToWindowShowsTheWholePicture()
    {
        CWorkbench bench;
        CChildFrame* frame = OpenPicture(bench, 400, 300, 7);
        CLumivexView* view = frame->View();
        // At 4/1, scrolled to (500, 300), the bars show, and Zoom to Window must remove them.
        view->Follow(ZoomFactor{4, 1}, QPoint(500, 300));
        QVERIFY(view->horizontalScrollBar()->isVisible());
        bench.Frame().Action(ids::kZoomToWindow)->trigger();
        QCoreApplication::processEvents();
        // The scroll bars go, and the picture fills the client's height, its
        // width in proportion.
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        QVERIFY(!view->horizontalScrollBar()->isVisible() && !view->verticalScrollBar()->isVisible());
        const QSize client = view->viewport()->size();
        // With the bars gone, the viewport grows beyond the 150 x 100 that was set while they were
        // visible.
        QVERIFY(client.width() > 150 && client.height() > 100);
        // The client's height is the binding side, so the zoom is that height over the picture's
        // 300 rows.
        QCOMPARE(view->Zoom(), (ZoomFactor{client.height(), 300}));
        const QRect shown = view->GetImageRect();
        // Adding 299 before dividing rounds the width up. A height of 120 gives 160 exactly, and a
        // height of 121 gives 48699 / 300 = 162.
        QCOMPARE(shown, QRect(0, 0, (400 * client.height() + 299) / 300, client.height()));
        QVERIFY(shown.width() <= client.width());
        QCOMPARE(bench.Frame().PaneText(5), view->Zoom().Text());
        // The last screen pixel covers the picture's last column and row (and
        // the readout names the pixel at its centre).
        const ZoomFactor z = view->Zoom();
        // The last screen column and row begin no further right or lower than image column 399 and
        // row 299 map to, so they cover them.
        QVERIFY(shown.right() * z.den <= 399 * z.num && shown.bottom() * z.den <= 299 * z.num);
        MoveMouse(view, shown.bottomRight());
        QVERIFY(bench.Frame().PaneText(0).startsWith(QString("x: %1  y: %2  color: ")
                                                         .arg(zoom::ImageCoordinate(shown.right(), z))
                                                         .arg(zoom::ImageCoordinate(shown.bottom(), z))));
        // One column right of the picture the readout empties.
        MoveMouse(view, shown.bottomRight() + QPoint(1, 0));
        QCOMPARE(bench.Frame().PaneText(0), QString());
    }

    void fitStretchesAndAZoomEndsIt()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        CChildFrame* child = OpenPicture(bench, 400, 300, 8);
        CLumivexView* view = child->View();
        view->Follow(ZoomFactor{2, 1}, QPoint(30, 20));
        QAction* fit = frame.Action(ids::kFitToWindow);

        fit->trigger();
        QVERIFY(view->m_bFitToWindow && fit->isChecked());
        QCOMPARE(view->GetImageRect(), QRect(QPoint(0, 0), view->viewport()->size()));
        // While stretched, pane 5 shows "Fit" in place of a percentage.
        QCOMPARE(frame.PaneText(5), QString("Fit"));
        frame.SetPaneText(0, "before");
        MoveMouse(view, QPoint(5, 5));
        QCOMPARE(frame.PaneText(0), QString());
        // Fit off: the zoom and the place from before come back.
        fit->trigger();
        QVERIFY(!view->m_bFitToWindow && !fit->isChecked());
        QCOMPARE(view->Zoom(), (ZoomFactor{2, 1}));
        QCOMPARE(view->GetScrollPosition(), QPoint(30, 20));

        // A zoom command ends stretching and steps from the zoom it had.
        fit->trigger();
        // Zoom In from a stretched picture steps from the saved 2/1 to 3/1, not from the stretched
        // scale.
        frame.Action(ids::kZoomIn)->trigger();
        QVERIFY(!view->m_bFitToWindow && !fit->isChecked());
        QCOMPARE(view->Zoom(), (ZoomFactor{3, 1}));
        QCOMPARE(frame.PaneText(5), QString("300%"));
        fit->trigger();
        // Actual Size ends the stretch too and puts the 400 x 300 picture back at the origin.
        frame.Action(ids::kActualSize)->trigger();
        QVERIFY(!view->m_bFitToWindow);
        QCOMPARE(view->Zoom(), (ZoomFactor{1, 1}));
        QCOMPARE(view->GetImageRect(), QRect(0, 0, 400, 300));
        // Ctrl+wheel over a stretched picture zooms from the point it shows there.
        fit->trigger();
        const QSize client = view->viewport()->size();
        // Ctrl+wheel at the client's centre, where the stretched picture shows about image (200,
        // 150). The zoom steps from the 1/1 set by Actual Size to 2/1, keeping that point under
        // the pointer within one pixel.
        Wheel(view, QPoint(client.width() / 2, client.height() / 2), 1, Qt::ControlModifier);
        QVERIFY(!view->m_bFitToWindow && !fit->isChecked());
        QCOMPARE(view->Zoom(), (ZoomFactor{2, 1}));
        const QPoint centre = view->ImagePixelAt(QPoint(client.width() / 2, client.height() / 2));
        QVERIFY(std::abs(centre.x() - 200) <= 1 && std::abs(centre.y() - 150) <= 1);
    }

    void synchronizedWindowsOfOneSizeMoveTogether()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        CLumivexView* first = OpenPicture(bench, 400, 300, 9)->View();
        CLumivexView* second = OpenPicture(bench, 400, 300, 10)->View();
        CLumivexView* other = OpenPicture(bench, 300, 400, 11)->View();
        QAction* sync = frame.Action(ids::kSynchronizeViews);
        // Views are activated through their parent MDI subwindow.
        const auto activate = [&](CLumivexView* view) {
            frame.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(view->parentWidget()));
        };

        // Off: each window keeps its own zoom and place.
        activate(first);
        // Zoom In on the first window only takes it to 2/1, and the second stays at 1/1 and the
        // origin.
        frame.Action(ids::kZoomIn)->trigger();
        first->horizontalScrollBar()->setValue(120);
        QCOMPARE(second->Zoom(), (ZoomFactor{1, 1}));
        QCOMPARE(second->GetScrollPosition(), QPoint(0, 0));

        // On: the windows of the active one's size take its zoom and place at once.
        sync->trigger();
        QVERIFY(sync->isChecked());
        // Turning sync on copies the active first window's zoom and scroll to the same-size
        // second. The 300 x 400 window differs in size and keeps 1/1.
        QCOMPARE(second->Zoom(), (ZoomFactor{2, 1}));
        QCOMPARE(first->GetScrollPosition().x(), 120);
        QCOMPARE(second->GetScrollPosition(), first->GetScrollPosition());
        QCOMPARE(other->Zoom(), (ZoomFactor{1, 1}));

        // Moving either moves both; the other size is left alone.
        first->verticalScrollBar()->setValue(77);
        QCOMPARE(second->GetScrollPosition(), QPoint(120, 77));
        QCOMPARE(other->GetScrollPosition(), QPoint(0, 0));
        activate(second);
        // Ctrl+wheel on the now active second window takes it from 2 to 3, and the first follows
        // in zoom and place.
        Wheel(second, QPoint(20, 20), 1, Qt::ControlModifier);
        QCOMPARE(first->Zoom(), (ZoomFactor{3, 1}));
        QCOMPARE(first->GetScrollPosition(), second->GetScrollPosition());
        second->horizontalScrollBar()->setValue(10);
        QCOMPARE(first->GetScrollPosition().x(), 10);
        activate(other);
        // The odd-sized window zooms out alone, 1/1 to 2/3, while the others stay at 3/1.
        frame.Action(ids::kZoomOut)->trigger();
        QCOMPARE(other->Zoom(), (ZoomFactor{2, 3}));
        QCOMPARE(first->Zoom(), (ZoomFactor{3, 1}));

        // A result made meanwhile joins its source's zoom and place.
        activate(first);
        // The command opens a new window, which becomes the active view. It must start at the
        // first window's zoom and scroll, and it is closed afterwards so it takes no part in the
        // later checks.
        frame.Action(32774)->trigger();  // GHE
        CLumivexView* result = frame.ActiveView();
        QVERIFY(result != first && result != second);
        QCOMPARE(result->Zoom(), first->Zoom());
        QCOMPARE(result->GetScrollPosition(), first->GetScrollPosition());
        frame.Action(ids::kFileClose)->trigger();
        CWorkbench::FlushDeletes();

        // A stretched window neither leads nor follows.
        activate(second);
        // With the second window stretched, scrolling the first does not move the second.
        frame.Action(ids::kFitToWindow)->trigger();
        first->horizontalScrollBar()->setValue(50);
        QVERIFY(second->m_bFitToWindow);
        QCOMPARE(second->GetScrollPosition(), QPoint(0, 0));
        // Fit is turned off again before sync is switched off.
        frame.Action(ids::kFitToWindow)->trigger();

        // Off again: independent.
        sync->trigger();
        QVERIFY(!sync->isChecked());
        // With sync off, moving the first window leaves the second where it was.
        const QPoint secondPlace = second->GetScrollPosition();
        first->horizontalScrollBar()->setValue(200);
        QCOMPARE(second->GetScrollPosition(), secondPlace);
    }
};

// QTEST_MAIN supplies main, creating the application and running each private slot, including the
// data-driven ones once per row.
QTEST_MAIN(ZoomTest)
#include "zoom_test.moc"
