// The before/after window: the source left of a divider the mouse drags, the
// result right of it, the difference picture, and the window's life beside
// its two documents.
#include <QMdiArea>
#include <QMenuBar>
#include <QScrollBar>

#include "tests/ui/ui_test_support.h"
#include "ui/compare_frame.h"
#include "ui/string_table.h"

namespace {

using testing_support::MakeRandom;

// Command id passed to frame.Action to run GHE on the active document; its result opens as a new
// active window whose title ends in " - GHE".
constexpr int kGhe = 32774;

QRgb Gray(int level)
{
    return qRgb(level, level, level);
}

// A top-down gray picture whose level at (x, y) is level(x, y).
QImage Picture(int width, int height, const std::function<int(int, int)>& level)
{
    // scanLine addresses each row from its own start, so any padding QImage keeps at row ends is
    // never written.
    QImage picture(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.scanLine(y)[x] = static_cast<uchar>(level(x, y));
    return picture;
}

// Sends one left-button event straight to the viewport, where the view takes its mouse input; a
// release reports no button still held, a press or move reports LeftButton. sendEvent delivers at
// once, so the divider has moved by the time the caller checks it.
void Press(CCompareView* view, const QPoint& point, QEvent::Type type = QEvent::MouseButtonPress)
{
    QMouseEvent press(type, QPointF(point), view->viewport()->mapToGlobal(QPointF(point)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
}

// A random picture and its GHE result, the result's window active.
std::pair<CLumivexDoc*, CLumivexDoc*> SourceAndResult(CWorkbench& bench, int width, int height, int seed)
{
    // The GHE action makes its result active, so ActiveDocument read after the trigger is the
    // result, not the source.
    CLumivexDoc* source = bench.NewDocumentWith(MakeRandom(width, height, seed));
    bench.Frame().Action(kGhe)->trigger();
    return {source, bench.Frame().ActiveDocument()};
}

// A window of its own for a view made outside the workbench.
struct LooseView {
    QWidget window;
    CCompareView* view;
    LooseView(const QImage& source, const QImage& result, const QSize& client = QSize(60, 40))
    {
        // The view is a Qt child of window and is destroyed with the struct. Processing events
        // after show lets it lay out and paint before tests read it. The default 60 x 40 client is
        // wider than the 10 x 4 test pictures, so background shows past column 9.
        view = new CCompareView(source, result, &window);
        view->setGeometry(QRect(QPoint(0, 0), client));
        window.resize(client);
        window.show();
        QCoreApplication::processEvents();
    }
};

}  // namespace

class CompareTest : public QObject {
    Q_OBJECT

private slots:
    void theDividerSplitsSourceFromResult()
    {
        // Source dark, result light, each with its column number in it.
        const QImage source = Picture(10, 4, [](int x, int) { return 10 + x; });
        const QImage result = Picture(10, 4, [](int x, int) { return 200 + x; });
        LooseView loose(source, result);
        CCompareView* view = loose.view;
        QCOMPARE(view->Divider(), 5);  // starts in the middle

        // Row 2, screen columns 0 to 11: the ten picture columns and two of background.
        const auto columns = [&] {
            const QImage shown = ShownIn(view);
            QList<QRgb> row;
            for (int x = 0; x < 12; ++x)
                row.append(shown.pixel(x, 2));
            return row;
        };
        const QRgb line = CCompareView::DividerColor().rgb();
        const QRgb gray = qRgb(200, 200, 200);
        // With the divider at 5, columns 0-4 show the source (10 + x), column 5 the line, 6-9 the
        // result (200 + x) and 10-11 the background gray.
        QCOMPARE(columns(), (QList<QRgb>{Gray(10), Gray(11), Gray(12), Gray(13), Gray(14), line, Gray(206), Gray(207),
                                         Gray(208), Gray(209), gray, gray}));

        // Pressing puts the divider at the pointer; dragging moves it, to either end.
        Press(view, QPoint(2, 1));
        QCOMPARE(view->Divider(), 2);
        MoveMouse(view, QPoint(8, 1), Qt::LeftButton);
        QCOMPARE(view->Divider(), 8);
        // At 8 the source reaches column 7 and the result keeps only column 9.
        QCOMPARE(columns().mid(6, 4), (QList<QRgb>{Gray(16), Gray(17), line, Gray(209)}));
        MoveMouse(view, QPoint(40, 1), Qt::LeftButton);
        QCOMPARE(view->Divider(), 10);  // all source
        MoveMouse(view, QPoint(-5, 1), Qt::LeftButton);
        QCOMPARE(view->Divider(), 0);  // all result
        // With the divider at 0 only column 0 is the line; result levels start at column 1.
        QCOMPARE(columns().mid(1, 2), (QList<QRgb>{Gray(201), Gray(202)}));
        Press(view, QPoint(-5, 1), QEvent::MouseButtonRelease);
        MoveMouse(view, QPoint(6, 1));
        QCOMPARE(view->Divider(), 0);  // moving without the button leaves it

        // Enlarged, the divider falls on the nearest boundary between two squares.
        view->Follow(ZoomFactor{4, 1}, QPoint(0, 0));
        Press(view, QPoint(13, 1));  // 13 / 4 = 3.25
        QCOMPARE(view->Divider(), 3);
        Press(view, QPoint(14, 1));  // 3.5 rounds up
        QCOMPARE(view->Divider(), 4);
        // With the divider at 4 the line is the single screen pixel x = 16, the first of column
        // 4's square; x = 15 is still source column 3 and x = 17 result column 4.
        const QImage shown = ShownIn(view);
        QCOMPARE(shown.pixel(15, 0), Gray(13));
        QCOMPARE(shown.pixel(16, 0), line);
        QCOMPARE(shown.pixel(17, 0), Gray(204));
    }

    void theReadoutReadsThePictureUnderThePointer()
    {
        CWorkbench bench;  // the status bar the readout goes to
        const QImage source = Picture(10, 4, [](int x, int y) { return 10 * x + y; });
        const QImage result = Picture(10, 4, [](int x, int y) { return 250 - 10 * x - y; });
        LooseView loose(source, result);
        // Levels are 10 * x + y in the source and 250 - 10 * x - y in the result, so (4, 3) left
        // of the divider reads source 43, and (5, 1) on the divider column reads the result, 199.
        MoveMouse(loose.view, QPoint(4, 3));
        QCOMPARE(bench.Frame().PaneText(0), QString("x: 4  y: 3  color: 43"));
        MoveMouse(loose.view, QPoint(5, 1));
        QCOMPARE(bench.Frame().PaneText(0), QString("x: 5  y: 1  color: 199"));
        // x = 10 lies past the picture, which clears the pane.
        MoveMouse(loose.view, QPoint(10, 1));
        QCOMPARE(bench.Frame().PaneText(0), QString());
        loose.view->SetShowsDifference(true);
        MoveMouse(loose.view, QPoint(0, 0));
        // |250 - 0 - 0| is the largest difference: white.
        QCOMPARE(bench.Frame().PaneText(0), QString("x: 0  y: 0  color: 255"));
    }

    void theDifferenceIsStretchedToWhite_data()
    {
        QTest::addColumn<QList<int>>("source");
        QTest::addColumn<QList<int>>("result");
        QTest::addColumn<QList<int>>("difference");
        // Each shown level is |result - source| scaled so the largest becomes 255: differences 0,
        // 10, 30, 30 give 10 * 255 / 30 = 85.
        QTest::newRow("largest 30") << QList<int>{10, 10, 10, 50} << QList<int>{10, 20, 40, 20} << QList<int>{0, 85, 255, 255};
        // Differences 0, 1, 2, 4 scale to 63.75 and 127.5, shown as 64 and 128.
        QTest::newRow("halves round up") << QList<int>{0, 0, 0, 0} << QList<int>{0, 1, 2, 4} << QList<int>{0, 64, 128, 255};
        // A largest difference of 255 leaves every difference unscaled.
        QTest::newRow("already full range")
            << QList<int>{0, 255, 100, 7} << QList<int>{255, 0, 101, 7} << QList<int>{255, 255, 1, 0};
        // With no difference at all the largest is 0, and the picture stays black rather than
        // being scaled.
        QTest::newRow("identical: all black")
            << QList<int>{3, 90, 200, 255} << QList<int>{3, 90, 200, 255} << QList<int>{0, 0, 0, 0};
    }
    void theDifferenceIsStretchedToWhite()
    {
        QFETCH(QList<int>, source);
        QFETCH(QList<int>, result);
        QFETCH(QList<int>, difference);
        const auto row = [](const QList<int>& levels) {
            return Picture(static_cast<int>(levels.size()), 1, [&](int x, int) { return levels[x]; });
        };
        LooseView loose(row(source), row(result));
        // Switching the difference on must emit DifferenceToggled exactly once.
        QSignalSpy toggled(loose.view, &CCompareView::DifferenceToggled);
        loose.view->SetShowsDifference(true);
        QCOMPARE(toggled.size(), 1);
        const QImage shown = ShownIn(loose.view);
        for (int x = 0; x < difference.size(); ++x)
            QCOMPARE(shown.pixel(x, 0), Gray(difference[x]));
        // The column just past the row is background and takes no part in the difference.
        QCOMPARE(shown.pixel(static_cast<int>(difference.size()), 0), qRgb(200, 200, 200));
    }

    void aResultComparesWithItsOpenSource()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        QAction* compare = frame.Action(ids::kCompareWithSource);
        CLumivexDoc* source = bench.NewDocumentWith(MakeRandom(120, 90, 1));
        source->SetTitle("photo");
        SetClientSize(FrameOf(bench, source), QSize(200, 150));
        // Compare needs a SourceDocument, which an opened picture lacks and a GHE result gets.
        QVERIFY(!compare->isEnabled());  // an opened picture has no source
        frame.Action(kGhe)->trigger();
        CLumivexDoc* result = frame.ActiveDocument();
        QVERIFY(result && result != source && result->SourceDocument() == source);
        QVERIFY(compare->isEnabled());

        compare->trigger();
        auto* window = qobject_cast<CCompareFrame*>(frame.MdiArea()->currentSubWindow());
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QString("Compare: photo | photo - GHE"));
        QCOMPARE(frame.windowTitle(), QString("Lumivex - Compare: photo | photo - GHE"));
        // It is no document: the second menu bar stays, with nothing to save or process.
        QCOMPARE(frame.MenuBarId(), 129);
        QVERIFY(!frame.Action(ids::kFileSaveAs)->isEnabled() && !frame.Action(kGhe)->isEnabled());
        QVERIFY(!compare->isEnabled());
        QVERIFY(frame.Action(ids::kZoomIn)->isEnabled());
        // The compare window is not counted among the child frames, yet the Window menu lists it
        // third.
        QCOMPARE(frame.ChildFrames().size(), qsizetype(2));
        QCOMPARE(frame.WindowListTexts(), (QStringList{"&1 photo", "&2 photo - GHE", "&3 Compare: photo | photo - GHE"}));

        // Left of the divider the source's pixels, right of it the result's.
        SetClientSize(window, window->View(), QSize(200, 150));
        CCompareView* view = window->View();
        // The 120 picture columns put the divider in the middle, at 60.
        QCOMPARE(view->Divider(), 60);
        const QImage shown = ShownIn(view);
        const CDibImage& before = *source->m_pImage;
        const CDibImage& after = *result->m_pImage;
        // Every third row is checked; column 60 is skipped because the line covers it, and
        // LevelOnScreen gives the level each document's own image shows at that point.
        for (int y = 0; y < 90; y += 3)
            for (int x = 0; x < 120; ++x)
                if (x != 60 && shown.pixel(x, y) != Gray(LevelOnScreen(x < 60 ? before : after, x, y)))
                    QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));

        // The Difference button and the D key swap to |result - source|.
        QAction* difference = window->DifferenceAction();
        QCOMPARE(difference->shortcut(), QKeySequence("D"));
        difference->trigger();
        QVERIFY(view->ShowsDifference());
        difference->trigger();
        QVERIFY(!view->ShowsDifference());

        // The window follows a rename, and closes with either document.
        source->SetTitle("renamed");
        QCOMPARE(window->windowTitle(), QString("Compare: renamed | photo - GHE"));
        QPointer<CCompareFrame> watched(window);
        // The QPointer is checked only after FlushDeletes, once the pending deletions have run.
        FrameOf(bench, source)->close();
        CWorkbench::FlushDeletes();
        QVERIFY(!watched);
        frame.MdiArea()->setActiveSubWindow(FrameOf(bench, result));
        // Closing the source also drops the result's link to it, which turns Compare off.
        QVERIFY(!result->SourceDocument());
        QVERIFY(!compare->isEnabled());
    }

    void closingTheResultClosesTheWindowToo()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        const auto [source, result] = SourceAndResult(bench, 40, 30, 2);
        frame.Action(ids::kCompareWithSource)->trigger();
        QPointer<QMdiSubWindow> window = frame.MdiArea()->currentSubWindow();
        QVERIFY(qobject_cast<CCompareFrame*>(window));
        // Closing the result takes the compare window with it and leaves the source active.
        FrameOf(bench, result)->close();
        CWorkbench::FlushDeletes();
        QVERIFY(!window);
        QCOMPARE(frame.ChildFrames().size(), qsizetype(1));
        QVERIFY(frame.ActiveDocument() == source);

        // File > Close closes a before/after window like any other.
        frame.Action(kGhe)->trigger();
        frame.Action(ids::kCompareWithSource)->trigger();
        window = frame.MdiArea()->currentSubWindow();
        QVERIFY(qobject_cast<CCompareFrame*>(window));
        frame.Action(ids::kFileClose)->trigger();
        CWorkbench::FlushDeletes();
        QVERIFY(!window);
        // The source and the second GHE result remain after the compare window closes through File
        // > Close.
        QCOMPARE(frame.ChildFrames().size(), qsizetype(2));
    }

    void theWindowStartsWhereTheResultIsAndMovesWithIt()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        CLumivexDoc* source = SourceAndResult(bench, 400, 300, 3).first;
        CLumivexView* resultView = frame.ActiveView();
        // A small client at 3:1 shows only part of the 1200 x 900 enlarged picture, so the scroll
        // position (210, 140) matters.
        SetClientSize(frame.ActiveChildFrame(), QSize(150, 100));
        resultView->Follow(ZoomFactor{3, 1}, QPoint(210, 140));
        frame.Action(ids::kCompareWithSource)->trigger();
        auto* window = qobject_cast<CCompareFrame*>(frame.MdiArea()->currentSubWindow());
        QVERIFY(window);
        CCompareView* view = window->View();
        // The new window copies the result view's zoom and scroll position.
        QCOMPARE(view->Zoom(), (ZoomFactor{3, 1}));
        QCOMPARE(view->GetScrollPosition(), QPoint(210, 140));
        // The divider starts in the middle of what the window shows, not off it.
        const int dividerOnScreen = zoom::ContentCoordinate(view->Divider(), ZoomFactor{3, 1}) - 210;
        QVERIFY(std::abs(dividerOnScreen - view->viewport()->width() / 2) <= 2);

        // With synchronization the two documents and the comparison move together.
        frame.Action(ids::kSynchronizeViews)->trigger();
        // After Synchronize, one Zoom In takes both documents from 3:1 to 4:1, and scrolling the
        // compare view moves the result view to the same y.
        frame.Action(ids::kZoomIn)->trigger();
        QCOMPARE(resultView->Zoom(), (ZoomFactor{4, 1}));
        QCOMPARE(FrameOf(bench, source)->View()->Zoom(), (ZoomFactor{4, 1}));
        view->verticalScrollBar()->setValue(33);
        QCOMPARE(resultView->GetScrollPosition().y(), 33);
    }
};

QTEST_MAIN(CompareTest)
#include "compare_test.moc"
