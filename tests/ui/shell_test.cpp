// The application shell: menu bars, keys, toolbar, status bar, About box,
// window arrangement and the recent-file list.
#include <QHelpEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <QScreen>

#include "core/screen_metrics.h"
#include "tests/support/test_images.h"
#include "tests/ui/ui_test_support.h"
#include "ui/about_dlg.h"
#include "ui/string_table.h"
#include "ui/version_option.h"

namespace {

// "Title: item | item | --- | item" for every menu of the bar.
QStringList MenuShape(QMenuBar* bar)
{
    // Builds one string per top-level menu as "Title: item | item", where each item is its text,
    // including any tab and shortcut, or "---" for a separator. Every action on the bar must carry
    // a menu, since top->menu() is used without a check.
    QStringList shape;
    for (QAction* top : bar->actions()) {
        QStringList items;
        for (QAction* item : top->menu()->actions())
            items.append(item->isSeparator() ? QString("---") : item->text());
        shape.append(top->text() + ": " + items.join(" | "));
    }
    return shape;
}

// The menus as described: View's items after "&Fit image to window" are added
// ones, each checked by the tests of what it does.
QStringList DescribedShape(QMenuBar* bar)
{
    // Starts from the full shape and cuts the View entry just after "&Fit image to window", so
    // items added after it do not change the comparison. For example, "&View: &Toolbar | &Fit
    // image to window | --- | X" becomes "&View: &Toolbar | &Fit image to window". Other menus are
    // left as they are.
    QStringList shape = MenuShape(bar);
    const QString last = "&Fit image to window";
    for (QString& menu : shape)
        if (menu.startsWith("&View: ") && menu.contains(last))
            menu.truncate(menu.indexOf(last) + last.size());
    return shape;
}

// Returns the toolbar widget that shows the action with this id, cast to QToolButton. The result
// is null if the action is not on the toolbar or its widget is not a tool button.
QToolButton* Button(CWorkbench& bench, int id)
{
    return qobject_cast<QToolButton*>(bench.Frame().ToolBar()->widgetForAction(bench.Frame().Action(id)));
}

}  // namespace

// Each slot builds its own CWorkbench, so every test starts from a freshly initialised application
// with its settings in a new temporary folder.
class ShellTest : public QObject {
    Q_OBJECT

private slots:
    // lumivex --version is answered from argv alone, before any QApplication.
    void versionIsTheProjectsVersion()
    {
        // The expected version comes from the build's project version. It must not be empty, or
        // the comparison below would accept a bare "lumivex \n".
        const QString version = QString::fromStdString(testing_support::CMakeProjectVersion());
        QVERIFY(!version.isEmpty());
        QCOMPARE(QString::fromStdString(VersionLine()), "lumivex " + version + "\n");
        // Three cases: the exact "--version" as the only argument answers; "--versions" with an
        // extra argument does not; and argc 1 leaves argv[1] unread even though the array holds
        // "--version".
        const char* const asked[] = {"lumivex", "--version"};
        const char* const other[] = {"lumivex", "photo.bmp", "--versions"};
        QVERIFY(AsksForVersion(2, asked));
        QVERIFY(!AsksForVersion(3, other));
        QVERIFY(!AsksForVersion(1, asked));
    }

    void startsEmptyWithTheFirstMenuBar()
    {
        CWorkbench bench;
        QVERIFY(bench.Started());
        CMainFrame& frame = bench.Frame();
        QVERIFY(frame.isVisible());
        QVERIFY(frame.ChildFrames().isEmpty());
        // With no document window the shell uses its first menu bar. It has only File, View and
        // Help.
        QCOMPARE(frame.MenuBarId(), 128);
        QCOMPARE(MenuShape(frame.menuBar()), (QStringList{
                                                 "&File: &Open...\tCtrl+O | --- | E&xit",
                                                 "&View: &Toolbar | &Status Bar",
                                                 "&Help: &About Lumivex...",
                                             }));
        QCOMPARE(frame.windowTitle(), QString("Lumivex"));
        // Only Open is enabled without a document. Save As, Histogram and Fit to window are
        // disabled both as menu actions and as toolbar buttons.
        QVERIFY(frame.Action(ids::kFileOpen)->isEnabled());
        QVERIFY(!frame.Action(ids::kFileSaveAs)->isEnabled());
        QVERIFY(!frame.Action(ids::kHistogram)->isEnabled());
        QVERIFY(!frame.Action(ids::kFitToWindow)->isEnabled());
        QVERIFY(!Button(bench, ids::kFileSaveAs)->isEnabled());
        QVERIFY(!Button(bench, ids::kFitToWindow)->isEnabled());
        // Pane 0 starts with "Ready", and pane 1 (the elapsed-time pane) starts blank.
        QCOMPARE(frame.PaneText(0), QString("Ready"));
        QCOMPARE(frame.PaneText(1), QString());
    }

    void startUpTakesTheScreenFromThePrimaryScreen()
    {
        // Clears the stored screen metrics, so filling them must come from the workbench's
        // start-up. The reset at the end keeps this screen's values from carrying into other
        // tests.
        ResetScreenMetrics();
        CWorkbench bench;
        const QScreen* screen = QGuiApplication::primaryScreen();
        // The width in device pixels is the logical width times devicePixelRatio, rounded. For
        // example, 1280 logical pixels at ratio 1.5 gives 1920.
        const int widthPx = qRound(screen->geometry().width() * screen->devicePixelRatio());
        const int widthMm = qRound(screen->physicalSize().width());
        const ScreenMetrics metrics = CurrentScreenMetrics();
        QCOMPARE(metrics.widthPx, widthPx);
        // If the platform reports no physical size (0 mm), the expected millimetre width comes
        // from ScreenMetricsAtDpi for the pixel width instead.
        QCOMPARE(metrics.widthMm, widthMm > 0 ? widthMm : ScreenMetricsAtDpi(widthPx).widthMm);
        ResetScreenMetrics();
    }

    void aDocumentWindowBringsTheSecondMenuBar()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        bench.NewDocumentWith(testing_support::MakeRandom(8, 8, 1));
        // Attaching a document window switches the shell to its second menu bar.
        QCOMPARE(frame.MenuBarId(), 129);
        QCOMPARE(DescribedShape(frame.menuBar()),
                 (QStringList{
                     "&File: &Open...\tCtrl+O | &Close | Save &As...\tCtrl+S | --- | E&xit",
                     "&View: &Toolbar | &Status Bar | --- | &Histogram | --- | &Fit image to window",
                     "&Global: &Contrast stretching | &Gamma correction | G&HE | --- | &TGHE",
                     "&Local: &AHE | &CLHE | --- | &TAHE",
                     "Fil&tering: &Unsharp masking | &Three channel filtering | --- | &JGACE | --- | &Lowpass filtering",
                     "&Combination: &Gray+TGHE | &TCF+TGHE | Gray &or TCF + TGHE",
                     "&Window: &Cascade | &Tile",
                     "&Help: &About Lumivex...",
                 }));
        QVERIFY(frame.Action(ids::kFileSaveAs)->isEnabled());
        QVERIFY(frame.Action(ids::kFitToWindow)->isEnabled());
        // Every command in the command table is enabled for a document with an image. Its status
        // tip must equal its prompt, which is read as UTF-8 with its explicit size, so the prompt
        // needs no terminating zero.
        for (const CommandSpec& command : Commands()) {
            QVERIFY(frame.Action(command.id)->isEnabled());
            QCOMPARE(frame.Action(command.id)->statusTip(), QString::fromUtf8(command.prompt.data(), command.prompt.size()));
        }
        QVERIFY(frame.Action(ids::kHistogram)->isEnabled());
        // Histogram is enabled but unchecked: creating a document opens no histogram window.
        QVERIFY(!frame.Action(ids::kHistogram)->isChecked());

        // Close schedules the child window for deferred deletion. FlushDeletes runs that deletion
        // now, so ChildFrames and the menu bar reflect the closed window.
        frame.Action(ids::kFileClose)->trigger();
        CWorkbench::FlushDeletes();
        QVERIFY(frame.ChildFrames().isEmpty());
        QCOMPARE(frame.MenuBarId(), 128);
        QCOMPARE(frame.windowTitle(), QString("Lumivex"));
        QVERIFY(bench.Messages().isEmpty());  // closing never asks to save
    }

    void theNewKeyMakesNumberedEmptyDocuments()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        // Fixed shortcuts: Ctrl+N, Ctrl+O and Ctrl+S.
        QCOMPARE(frame.Action(ids::kFileNew)->shortcut(), QKeySequence("Ctrl+N"));
        QCOMPARE(frame.Action(ids::kFileOpen)->shortcut(), QKeySequence("Ctrl+O"));
        QCOMPARE(frame.Action(ids::kFileSaveAs)->shortcut(), QKeySequence("Ctrl+S"));
        // The frame must be the active window, or the key clicks below would reach no handler.
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QTest::keyClick(&frame, Qt::Key_N, Qt::ControlModifier);
        // The second press goes to whichever widget took focus after the first new document
        // opened, and falls back to the frame.
        QTest::keyClick(frame.focusWidget() ? frame.focusWidget() : &frame, Qt::Key_N, Qt::ControlModifier);
        const QList<CChildFrame*> frames = frame.ChildFrames();
        QCOMPARE(frames.size(), qsizetype(2));
        // Empty documents are named "Lumiv" followed by a counter that starts at 1 and counts each
        // new document.
        QCOMPARE(frames[0]->Document()->GetTitle(), QString("Lumiv1"));
        QCOMPARE(frames[1]->Document()->GetTitle(), QString("Lumiv2"));
        QCOMPARE(frames[1]->windowTitle(), QString("Lumiv2"));
        // The main title is "Lumivex - " followed by the active document's title.
        QCOMPARE(frame.windowTitle(), QString("Lumivex - Lumiv2"));
        QVERIFY(!frames[1]->Document()->HasImage());
        // Nothing to save or process in an empty document.
        QVERIFY(!frame.Action(ids::kFileSaveAs)->isEnabled());
        // The action with this id stays disabled, like Save As, because the document holds no
        // image.
        QVERIFY(!frame.Action(32774)->isEnabled());
        // Window list entries are "&n title", where n is the 1-based position.
        QCOMPARE(frame.WindowListTexts(), (QStringList{"&1 Lumiv1", "&2 Lumiv2"}));

        // Keys without a handler do nothing.
        const int before = static_cast<int>(frame.ChildFrames().size());
        // Each of these keys is sent to the focused widget. The count taken above must not change,
        // and no message may appear.
        for (const QKeySequence& key : {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+X"), QKeySequence("Ctrl+V"),
                                        QKeySequence("Ctrl+Z"), QKeySequence("F6"), QKeySequence("Shift+F6")})
            QTest::keySequence(frame.focusWidget() ? frame.focusWidget() : &frame, key);
        QCOMPARE(static_cast<int>(frame.ChildFrames().size()), before);
        QVERIFY(bench.Messages().isEmpty());
    }

    void theToolbarHasFourDrawnButtons()
    {
        CWorkbench bench;
        QToolBar* bar = bench.Frame().ToolBar();
        // Toolbar icons are 16 by 15, and each icon must render at exactly that size.
        QCOMPARE(bar->iconSize(), QSize(16, 15));
        QList<int> ids;
        for (QAction* action : bar->actions()) {
            // Each toolbar action carries its command id in data(), which gives the order Open,
            // Save As, Histogram, Fit to window.
            ids.append(action->data().toInt());
            QVERIFY(!action->icon().isNull());
            QCOMPARE(action->icon().pixmap(16, 15).size(), QSize(16, 15));
        }
        QCOMPARE(ids, (QList<int>{ids::kFileOpen, ids::kFileSaveAs, ids::kHistogram, ids::kFitToWindow}));

        // A document is opened so that every toolbar command is enabled before tooltips are asked
        // for.
        bench.NewDocumentWith(testing_support::MakeRandom(8, 8, 2));
        // The tip shown after asking a button for its tooltip; "none" when it showed nothing.
        const auto tipOf = [&](int id) {
            // Shows "none" as a marker first, then sends a ToolTip help event to the button. If
            // the button shows a tip of its own, QToolTip::text() changes; otherwise the marker
            // remains.
            QToolButton* button = Button(bench, id);
            QToolTip::showText(button->mapToGlobal(QPoint(2, 2)), "none");
            QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
            QCoreApplication::sendEvent(button, &help);
            return QToolTip::text();
        };
        QCOMPARE(tipOf(ids::kFileOpen), QString("Open"));
        QCOMPARE(tipOf(ids::kFileSaveAs), QString("Save As"));
        // Histogram and Fit to window have no tooltip, so the marker is still shown.
        QCOMPARE(tipOf(ids::kHistogram), QString("none"));
        QCOMPARE(tipOf(ids::kFitToWindow), QString("none"));
        QToolTip::hideText();
    }

    void promptsGoToPaneZero()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        bench.NewDocumentWith(testing_support::MakeRandom(8, 8, 3));
        // Sends Enter to the button and reads pane 0 while it is hovered, then sends Leave. The
        // check that follows shows that Leave puts "Ready" back.
        const auto hover = [&](int id) {
            QToolButton* button = Button(bench, id);
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
            QCoreApplication::sendEvent(button, &enter);
            const QString shown = frame.PaneText(0);
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(button, &leave);
            return shown;
        };
        // Each button's prompt is its longer status text, not its tooltip; Open, for example,
        // shows "Open an existing image" rather than "Open".
        QCOMPARE(hover(ids::kFileOpen), QString("Open an existing image"));
        QCOMPARE(frame.PaneText(0), QString("Ready"));
        QCOMPARE(hover(ids::kFitToWindow), QString("Fit image to window"));
        QCOMPARE(hover(ids::kFileSaveAs), QString("Save the active image with a new name"));

        // A highlighted menu item shows its prompt the same way.
        frame.Action(32772)->showStatusText(frame.menuBar());
        QCOMPARE(frame.PaneText(0), QString("Contrast stretching"));
        // An empty status tip event is what arrives when a highlight ends. Pane 0 returns to
        // "Ready" and the status bar's own message area stays empty, so prompts go only to pane 0.
        QStatusTipEvent none{QString()};
        QCoreApplication::sendEvent(&frame, &none);
        QCOMPARE(frame.PaneText(0), QString("Ready"));
        QVERIFY(frame.statusBar()->currentMessage().isEmpty());
    }

    void theStatusBarHasFivePanes()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        // Five panes must exist and all of them must be visible.
        for (int pane = 0; pane < 5; ++pane)
            QVERIFY(frame.Pane(pane) && frame.Pane(pane)->isVisible());
        const QFontMetrics metrics(frame.statusBar()->font());
        // Pane 1 is at least as wide as 51 spaces. Pane 2 holds "CAP" but stays under a quarter of
        // pane 1's width.
        QVERIFY(frame.Pane(1)->width() >= metrics.horizontalAdvance(QString(51, ' ')));
        QVERIFY(frame.Pane(2)->width() >= metrics.horizontalAdvance("CAP"));
        QVERIFY(frame.Pane(4)->width() >= metrics.horizontalAdvance("SCRL"));
        QVERIFY(frame.Pane(2)->width() < frame.Pane(1)->width() / 4);
        // Pane 0 takes what is left, to the left of the others.
        QVERIFY(frame.Pane(0)->x() < frame.Pane(1)->x());
        // The panes run left to right in index order, from 0 to 4.
        QVERIFY(frame.Pane(1)->x() < frame.Pane(2)->x() && frame.Pane(2)->x() < frame.Pane(3)->x() &&
                frame.Pane(3)->x() < frame.Pane(4)->x());
        // The headless platform cannot tell the lock keys: the panes stay blank.
        QCOMPARE(frame.PaneText(2) + frame.PaneText(3) + frame.PaneText(4), QString());

        // Pane 1 is blank without an active document window.
        CLumivexDoc* document = bench.NewDocumentWith(testing_support::MakeRandom(8, 8, 4));
        // Sets the elapsed text directly; ShowElapsedTime writes it into pane 1 prefixed with
        // "Time (s):".
        document->m_strElapsed = "1.005";
        document->ShowElapsedTime();
        QCOMPARE(frame.PaneText(1), QString("Time (s):1.005"));
        // Closing the only document leaves no active document window, so pane 1 is cleared.
        frame.Action(ids::kFileClose)->trigger();
        CWorkbench::FlushDeletes();
        QCOMPARE(frame.PaneText(1), QString());
    }

    void toolbarAndStatusBarCanBeHidden()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        // Each toggle starts checked with its bar visible. Triggering it twice returns it to that
        // state, so the loop leaves both bars shown for the next one.
        for (int id : {ids::kViewToolbar, ids::kViewStatusBar}) {
            QWidget* bar = id == ids::kViewToolbar ? static_cast<QWidget*>(frame.ToolBar()) : frame.statusBar();
            QAction* toggle = frame.Action(id);
            QVERIFY(toggle->isChecked() && bar->isVisible());
            toggle->trigger();
            QVERIFY(!toggle->isChecked() && !bar->isVisible());
            toggle->trigger();
            QVERIFY(toggle->isChecked() && bar->isVisible());
        }
    }

    void theAboutBoxClosesWithOkEnterOrEscape()
    {
        CWorkbench bench;
        // A key of 0 stands for clicking OK; the other values are sent as key presses to the box.
        for (int key : {0, int(Qt::Key_Return), int(Qt::Key_Escape)}) {
            QString caption;
            QStringList texts;
            bool closed = false;
            // The answer is registered before the trigger, because the About box runs modally and
            // trigger returns only after it closes. The callback runs inside the box's own loop.
            WhenModalShown<CAboutDlg>([&](CAboutDlg* box) {
                caption = box->windowTitle();
                // Collects the text of every non-empty label; the box must have exactly three.
                for (QLabel* label : box->findChildren<QLabel*>())
                    if (!label->text().isEmpty())
                        texts.append(label->text());
                if (key == 0)
                    box->OkButton()->click();
                else
                    QTest::keyClick(box, Qt::Key(key));
                // The visibility is read inside the callback, right after the click or key, to
                // confirm that the box hid itself.
                closed = !box->isVisible();
            });
            bench.Frame().Action(ids::kAppAbout)->trigger();
            QVERIFY(closed);
            QCOMPARE(caption, QString("About Lumivex"));
            QVERIFY(texts.contains("Lumivex") && texts.contains("2003"));
            QCOMPARE(texts.size(), qsizetype(3));
        }
        // Opening and closing the About box creates no document window.
        QVERIFY(bench.Frame().ChildFrames().isEmpty());
    }

    void tileStacksWindowsAndCascadeOverlapsThem()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        for (int i = 0; i < 3; ++i)
            bench.NewDocumentWith(testing_support::MakeRandom(8, 8, 10 + i));
        // With three windows, Tile stacks them. Each window spans the viewport's full width at x
        // 0, and its top is height*i/3 with integer division. For example, a height of 600 gives
        // 0, 200 and 400.
        frame.Action(ids::kWindowTile)->trigger();
        const QSize area = frame.MdiArea()->viewport()->size();
        QList<QRect> tiles;
        for (CChildFrame* child : frame.ChildFrames())
            tiles.append(child->geometry());
        // The windows are sorted by y, so the check does not depend on the order ChildFrames
        // returns.
        std::sort(tiles.begin(), tiles.end(), [](const QRect& a, const QRect& b) { return a.y() < b.y(); });
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            QCOMPARE(tiles[i].x(), 0);
            QCOMPARE(tiles[i].width(), area.width());
            QCOMPARE(tiles[i].y(), int(area.height() * i / 3));
        }
        for (int i = 0; i < 2; ++i)
            bench.NewDocumentWith(testing_support::MakeRandom(8, 8, 20 + i));
        // With five windows, tiling uses exactly two distinct left edges.
        frame.Action(ids::kWindowTile)->trigger();
        QSet<int> columns;
        for (CChildFrame* child : frame.ChildFrames())
            columns.insert(child->x());
        QCOMPARE(columns.size(), qsizetype(2));  // five windows: two columns

        // Cascade gives each of the five windows its own left edge.
        frame.Action(ids::kWindowCascade)->trigger();
        QSet<int> lefts;
        for (CChildFrame* child : frame.ChildFrames())
            lefts.insert(child->x());
        QCOMPARE(lefts.size(), qsizetype(5));
    }

    void theWindowMenuListsTheDocuments()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        // In the window list the title's ampersand is doubled so it shows literally instead of
        // marking a mnemonic; the main title keeps a single one.
        bench.NewDocumentWith(testing_support::MakeRandom(8, 8, 1))->SetTitle("a & b");
        bench.NewDocumentWith(testing_support::MakeRandom(8, 8, 2));
        QCOMPARE(frame.WindowListTexts(), (QStringList{"&1 a && b", "&2 Lumiv2"}));
        QCOMPARE(frame.windowTitle(), QString("Lumivex - Lumiv2"));
        // Activating the first window changes the main title to its document's title.
        frame.MdiArea()->setActiveSubWindow(frame.ChildFrames()[0]);
        QCOMPARE(frame.windowTitle(), QString("Lumivex - a & b"));
        // A maximized document window shows its title in brackets, as it always has.
        frame.ChildFrames()[0]->showMaximized();
        // processEvents lets the window-state change reach the main frame before the title is
        // checked, both when maximizing and when restoring.
        QCoreApplication::processEvents();
        QCOMPARE(frame.windowTitle(), QString("Lumivex - [a & b]"));
        frame.ChildFrames()[0]->showNormal();
        QCoreApplication::processEvents();
        QCOMPARE(frame.windowTitle(), QString("Lumivex - a & b"));
    }

    void theRecentFileListKeepsFiveEntries()
    {
        QStringList saved;
        {
            CWorkbench bench;
            // After seven adds the list holds the five most recent, newest first: 7, 6, 5, 4, 3.
            // Adding photo4 again moves it to the front without a duplicate, giving 4, 7, 6, 5, 3.
            for (int i = 1; i <= 7; ++i)
                bench.app.AddToRecentFileList(QString("/images/photo%1.bmp").arg(i));
            bench.app.AddToRecentFileList("/images/photo4.bmp");  // to the front, not twice
            QCOMPARE(bench.app.RecentFiles(), (QStringList{"/images/photo4.bmp", "/images/photo7.bmp", "/images/photo6.bmp",
                                                           "/images/photo5.bmp", "/images/photo3.bmp"}));
            // ExitInstance writes the list as File1 to File5 in the "Recent File List" group.
            // Because the workbench set the native settings path to its temporary folder, this
            // QSettings reads that folder.
            bench.app.ExitInstance();
            QSettings settings("Local AppWizard-Generated Applications", "Lumivex");
            settings.beginGroup("Recent File List");
            for (int i = 1; i <= 5; ++i)
                saved.append(settings.value(QString("File%1").arg(i)).toString());
            QVERIFY(!settings.contains("File6"));
            // A second start reads them back.
            bench.app.LoadStdProfileSettings();
            QCOMPARE(bench.app.RecentFiles(), saved);
        }
        // Checked after the workbench is destroyed, since saved is a list held outside its scope.
        QCOMPARE(saved.first(), QString("/images/photo4.bmp"));
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include supplies the
// meta-object code for the Q_OBJECT class defined in this .cpp.
QTEST_MAIN(ShellTest)
#include "shell_test.moc"
