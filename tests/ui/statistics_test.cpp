// The statistics window: its command and check mark, the numbers it shows for
// an opened picture and for a command's result beside its source, and what it
// says when the source closes.
#include <QMdiArea>
#include <QPlainTextEdit>

#include "document/commands/command_table.h"
#include "measures/image_measures.h"
#include "tests/ui/ui_test_support.h"
#include "ui/statistics_dlg.h"
#include "ui/string_table.h"

namespace {

using testing_support::MakePhotoLike;

// Scans every widget the application has, not only the ones the frame tracks. This lets a test
// tell a window that is really gone from one that is merely unlisted.
QList<CStatisticsDlg*> StatisticsWindows()
{
    QList<CStatisticsDlg*> found;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<CStatisticsDlg*>(widget))
            found.append(dialog);
    return found;
}

QString Number(double value)
{
    // Formats the value with RoundTripText, so the expected text can be compared with the window's
    // text exactly instead of approximately.
    return QString::fromStdString(RoundTripText(value));
}

void Activate(CMainFrame& frame, CLumivexDoc* document)
{
    // Activates the child frame that holds the document. If the comparison fails, QCOMPARE records
    // the failure but returns only from this helper, not from the calling test.
    for (CChildFrame* child : frame.ChildFrames())
        if (child->Document() == document)
            frame.MdiArea()->setActiveSubWindow(child);
    QCOMPARE(frame.ActiveDocument(), document);
}

// Runs the GHE command on the active document; its result becomes active.
CLumivexDoc* RunGhe(CMainFrame& frame)
{
    // Looks up the command by its command-line name "ghe" and dereferences the result without a
    // check, so that name must exist in the command table.
    frame.Action(FindCommandByCliName("ghe")->id)->trigger();
    return frame.ActiveDocument();
}

}  // namespace

class StatisticsTest : public QObject {
    Q_OBJECT
private slots:
    void theCommandHasItsNumberPromptAndPlace()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        QAction* command = frame.Action(ids::kStatistics);
        // Pins the command's numeric id alongside its text, prompt and checkable state.
        QCOMPARE(ids::kStatistics, 32799);
        QVERIFY(command && command->isCheckable());
        QCOMPARE(command->text(), QString("Stat&istics"));
        QCOMPARE(command->statusTip(), QString("Show or hide the statistics and quality measures"));
        QVERIFY(!command->isEnabled());  // no document window
        bench.NewDocumentWith(MakePhotoLike(20, 20, 1));
        // The command is enabled once a document exists, and stays unchecked until that document's
        // window opens.
        QVERIFY(command->isEnabled() && !command->isChecked());
    }

    void theWindowTogglesAndItsMarkFollowsTheActiveDocument()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        CLumivexDoc* first = bench.NewDocumentWith(MakePhotoLike(30, 20, 2));
        first->SetTitle("first");
        CLumivexDoc* second = bench.NewDocumentWith(MakePhotoLike(12, 9, 3));
        QAction* command = frame.Action(ids::kStatistics);

        Activate(frame, first);
        // With first active, the command opens first's window. Its title is "Statistics - " plus
        // the document title, and it is parented to the main frame.
        command->trigger();
        QVERIFY(command->isChecked());
        CStatisticsDlg* window = frame.StatisticsDlg(first);
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QString("Statistics - first"));
        QCOMPARE(window->parentWidget(), &frame);
        // Opening the statistics window leaves first as the active document.
        QCOMPARE(frame.ActiveDocument(), first);
        Activate(frame, second);
        // The check mark follows the active document: second has no statistics window, so the mark
        // is cleared.
        QVERIFY(!command->isChecked());
        Activate(frame, first);
        QVERIFY(command->isChecked());

        // Neither Escape nor a close request removes it; the command does.
        window->reject();
        // reject, which is the path Escape takes in a QDialog, and close both leave the window
        // alive; it is still one of all the widgets.
        window->close();
        QCOMPARE(StatisticsWindows().size(), qsizetype(1));
        command->trigger();
        QVERIFY(!command->isChecked());
        QVERIFY(!frame.StatisticsDlg(first));
        QVERIFY(StatisticsWindows().isEmpty());

        // Closing a document closes its window.
        command->trigger();
        QCOMPARE(StatisticsWindows().size(), qsizetype(1));
        frame.Action(ids::kFileClose)->trigger();
        CWorkbench::FlushDeletes();
        QVERIFY(StatisticsWindows().isEmpty());
        QVERIFY(bench.Messages().isEmpty());
    }

    void anOpenedPictureShowsItsStatisticsAsSelectableText()
    {
        CWorkbench bench;
        auto image = MakePhotoLike(40, 30, 4);
        // The statistics are measured before the image is moved into the document; after the move
        // the pointer is empty.
        const ImageStatistics expected = MeasureImage(*image);
        bench.NewDocumentWith(std::move(image));
        bench.Frame().Action(ids::kStatistics)->trigger();
        CStatisticsDlg* window = bench.Frame().StatisticsDlg(bench.Frame().ActiveDocument());
        QVERIFY(window);
        // The text is tab-separated: a header row, then one "name\tvalue" row per measure. Min and
        // max appear as integers, and the other values come from Number.
        QCOMPARE(window->Text(), QString("\tthis image\n"
                                         "width\t40\n"
                                         "height\t30\n"
                                         "mean\t%1\n"
                                         "std\t%2\n"
                                         "median\t%3\n"
                                         "min\t%4\n"
                                         "max\t%5\n"
                                         "entropy (bits)\t%6\n"
                                         "EME 8 x 8 (dB)\t%7")
                                     .arg(Number(expected.mean), Number(expected.std), Number(expected.median))
                                     .arg(expected.min)
                                     .arg(expected.max)
                                     .arg(Number(expected.entropy), Number(expected.eme)));
        auto* text = window->findChild<QPlainTextEdit*>();
        // The text is read-only but can still be selected with the mouse.
        QVERIFY(text && text->isReadOnly());
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    void aResultShowsItsMeasuresUntilItsSourceCloses()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        CLumivexDoc* source = bench.NewDocumentWith(MakePhotoLike(48, 36, 5));
        source->SetTitle("photo");
        // GHE creates a new document that becomes active and records the active one as its source.
        CLumivexDoc* result = RunGhe(frame);
        QVERIFY(result && result != source);
        QCOMPARE(result->SourceDocument(), source);
        const auto expected = CompareImages(*source->m_pImage, *result->m_pImage);
        // PSNR and SSIM must both be present, because the expected text below dereferences them.
        QVERIFY(expected && expected->psnr && expected->ssim);

        frame.Action(ids::kStatistics)->trigger();
        CStatisticsDlg* window = frame.StatisticsDlg(result);
        QVERIFY(window);
        const QString text = window->Text();
        // A result shows two value columns, its own first and the source's second, for example
        // "width\t48\t48".
        QVERIFY2(text.startsWith("\tthis image\tsource\nwidth\t48\t48\nheight\t36\t36\n"), qPrintable(text));
        QVERIFY(text.contains(QString("\nmean\t%1\t%2\n").arg(Number(expected->result.mean), Number(expected->source.mean))));
        QVERIFY(text.contains(
            QString("\nEME 8 x 8 (dB)\t%1\t%2\n").arg(Number(expected->result.eme), Number(expected->source.eme))));
        // The text ends with a comparison block that names the source by its title and gives AMBE,
        // PSNR and SSIM.
        QVERIFY(text.endsWith(QString("\nAgainst the source, photo:\nAMBE\t%1\nPSNR (dB)\t%2\nSSIM\t%3")
                                  .arg(Number(expected->ambe), Number(*expected->psnr), Number(*expected->ssim))));

        // The source closes: the window says so and keeps this image's statistics.
        Activate(frame, source);
        frame.Action(ids::kFileClose)->trigger();
        CWorkbench::FlushDeletes();
        // The same window object survives. Its text loses the source column and the comparison
        // block, and names the closed source instead.
        QCOMPARE(frame.StatisticsDlg(result), window);
        const QString after = window->Text();
        QVERIFY2(after.startsWith("\tthis image\nwidth\t48\nheight\t36\n"), qPrintable(after));
        QVERIFY(after.contains(QString("\nmean\t%1\n").arg(Number(expected->result.mean))));
        QVERIFY(after.endsWith("\n\nThe source, photo, has been closed: no measures against it."));
        QVERIFY(!after.contains("AMBE"));

        // Opened again later, it still knows the image was made from one now gone.
        Activate(frame, result);
        // Triggering twice closes and then reopens the window. The fresh window no longer has the
        // source's name, so its closing line uses a general wording.
        frame.Action(ids::kStatistics)->trigger();
        frame.Action(ids::kStatistics)->trigger();
        QVERIFY(frame.StatisticsDlg(result)->Text().endsWith(
            "\n\nThe image this one was made from has been closed: no measures against it."));
        QVERIFY(bench.Messages().isEmpty());
    }

    void documentsWithoutGrayPixelsOpenNothing()
    {
        CWorkbench bench;
        CMainFrame& frame = bench.Frame();
        // An empty document has no image, so the command opens no window and its mark stays off.
        bench.app.OnFileNew();
        frame.Action(ids::kStatistics)->trigger();
        QVERIFY(!frame.Action(ids::kStatistics)->isChecked());
        // An image with no gray form also opens nothing, and shows no message.
        bench.NewDocumentWith(testing_support::MakeUnconvertible());
        frame.Action(ids::kStatistics)->trigger();
        QVERIFY(!frame.Action(ids::kStatistics)->isChecked());
        QVERIFY(StatisticsWindows().isEmpty());
        QVERIFY(bench.Messages().isEmpty());
    }

    void theMainWindowTakesOpenStatisticsWithIt()
    {
        // The workbench is held in a unique_ptr so it can be destroyed in the middle of the test
        // and the widgets checked afterwards.
        auto bench = std::make_unique<CWorkbench>();
        bench->NewDocumentWith(MakePhotoLike(20, 20, 5));
        bench->Frame().Action(ids::kStatistics)->trigger();
        bench->NewDocumentWith(MakePhotoLike(20, 20, 6));
        bench->Frame().Action(ids::kStatistics)->trigger();
        QCOMPARE(StatisticsWindows().size(), qsizetype(2));
        // Closing the main frame and flushing deletes removes both statistics windows before the
        // workbench itself is destroyed. The reset confirms that destroying it leaves no
        // statistics windows behind.
        bench->Frame().close();
        CWorkbench::FlushDeletes();
        QVERIFY(StatisticsWindows().isEmpty());
        bench.reset();
        QVERIFY(StatisticsWindows().isEmpty());
    }
};

// QTEST_MAIN creates the application and runs each private slot. The moc include supplies the
// meta-object code for this .cpp-defined class.
QTEST_MAIN(StatisticsTest)
#include "statistics_test.moc"
