// Documents: File > Open with its failures, Save As naming and replacing, and
// the processing pipeline run from the document window.
#include <sys/stat.h>

#include <future>
#include <thread>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include "algorithms/operations.h"
#include "core/message_texts.h"
#include "document/commands/file_title.h"
#include "document/commands/pipeline.h"
#include "document/run_while_painting.h"
#include "tests/support/test_images.h"
#include "tests/ui/ui_test_support.h"
#include "ui/message_box.h"
#include "ui/string_table.h"

namespace {

using testing_support::MakePhotoLike;
using testing_support::Pixels;

// Makes a deep copy through CopyFrom, whose pointer parameter is non-const, hence the const_cast.
// Tests run an operation on this copy to build the expected pixels, so the document's own image
// stays as it was and can still be compared afterwards.
std::unique_ptr<CDibImage> Copy(const CDibImage& image)
{
    auto copy = std::make_unique<CDibImage>();
    copy->CopyFrom(const_cast<CDibImage*>(&image));
    return copy;
}

// Anchored at both ends and requires exactly three decimals, so "Time (s):0.047" matches while
// "Time (s):0.05" and "Time (s):0.0470" do not.
bool IsTimeText(const QString& text)
{
    return QRegularExpression("^Time \\(s\\):\\d+\\.\\d{3}$").match(text).hasMatch();
}

// A command whose operation waits until the user-interface thread has run a
// timer, proving that the thread keeps serving events meanwhile.
std::promise<void>* g_pRelease = nullptr;
// Blocks on the future of the promise that g_pRelease points to until the test's timer sets it, so
// g_pRelease must be set before the command runs. A std::promise hands out its future only once,
// so each run needs a fresh promise. After the release, the gamma command runs with gamma 1.0 when
// no values are passed.
int WaitForRelease(GrayView source, GrayTarget out, const ParamValues& values)
{
    g_pRelease->get_future().wait();
    const CommandSpec& gamma = *FindCommandByCliName("gamma");
    ParamValues identity = gamma.Defaults();
    identity.Value("gamma") = 1.0f;
    return gamma.operation(source, out, values.empty() ? identity : values);
}
// Ignores the parameter values and always gives " - Wait", so a source titled "s" yields a result
// titled "s - Wait".
std::string WaitSuffix(const ParamValues&)
{
    return " - Wait";
}

}  // namespace

// Qt Test case: each private slot is one test function, init runs before each of them, and a slot
// ending in _data supplies the rows for the slot of the same name. The workbench object stands in
// for the file dialogs and collects messages, so each test queues its answers before triggering an
// action.
class DocumentTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and stops it at once if the shared temporary directory could
    // not be created.
    void init() { QVERIFY(m_dir.isValid()); }

    // Each pass opens the file through the menu action on a new workbench. It then checks the
    // dialog's filter list, the title with its extension cut off, the image size, an empty
    // elapsed-time pane and the absolute path entered first in the recent-files list.
    void openingAPhotoShowsItUnderItsFileTitle()
    {
        for (const char* name : {"photos/chelsea_451x300.bmp", "photos/chelsea_451x300.jpg"}) {
            CWorkbench bench;
            bench.dialogs.openAnswers = {TestData(name)};
            bench.Frame().Action(ids::kFileOpen)->trigger();
            QCOMPARE(bench.dialogs.openFilters,
                     (QStringList{"Images(bmp,jpeg) (*.bmp *.jpg *.jpeg)",
                                  "All images (*.bmp *.jpg *.jpeg *.png *.tif *.tiff *.pbm *.pgm *.ppm *.pnm)",
                                  "Jpeg images (*.jpeg *.jpg)", "Bmp images (*.bmp)"}));
            QCOMPARE(bench.Messages(), QStringList());
            CLumivexDoc* document = bench.Frame().ActiveDocument();
            QVERIFY(document);
            QCOMPARE(document->GetTitle(), QString("chelsea_451x300"));
            QCOMPARE(bench.Frame().ActiveChildFrame()->windowTitle(), QString("chelsea_451x300"));
            QVERIFY(document->m_pImage->HasPixels());
            QCOMPARE(document->m_pImage->m_nWidth, 451);
            QCOMPARE(document->m_pImage->m_nHeight, 300);
            QCOMPARE(bench.Frame().PaneText(1), QString());
            QCOMPARE(bench.app.RecentFiles().value(0), QFileInfo(TestData(name)).absoluteFilePath());
        }
    }

    void theTitleEndsBeforeTheLastDot()
    {
        // The copy gets a name with two dots, so the title must keep everything before the last
        // dot only.
        const QString path = m_dir.filePath("a.b.jpg");
        QVERIFY(QFile::copy(TestData("photos/coins_302x303.jpg"), path));
        CWorkbench bench;
        bench.dialogs.openAnswers = {path, path};
        bench.app.OnFileOpen();
        bench.app.OnFileOpen();
        // Opening the same file twice gives two documents.
        QCOMPARE(bench.Frame().ChildFrames().size(), qsizetype(2));
        for (CChildFrame* frame : bench.Frame().ChildFrames())
            QCOMPARE(frame->Document()->GetTitle(), QString("a.b"));
        // A name without a dot keeps its whole last path component.
        QCOMPARE(FileTitleOf("/x/noextension"), QString("noextension"));
    }

    // The workbench names a window by the rule lumivex-cli names its results
    // by, applied to the file name's bytes; characters other than the cuts
    // come back as they were, including the replacement of bytes that are not UTF-8.
    void theTitleRuleIsTheCommandLinesRule()
    {
        // "/x.y/" shows that a dot in a folder name is ignored because the folder part is dropped
        // first. ".hidden" gives an empty title because the cut falls at the leading dot, and
        // "dir/" gives an empty title because nothing follows the last slash.
        const std::pair<QByteArray, QString> cases[] = {
            {"/x.y/photo.bmp", "photo"},
            {"/x.y/photo", "photo"},
            {"a.b.jpg", "a.b"},
            {"noext", "noext"},
            {".hidden", ""},
            {"trailing.", "trailing"},
            {"dir/", ""},
            {"\xc3\xa9t\xc3\xa9.v1.jpg", QString::fromUtf8("\xc3\xa9t\xc3\xa9.v1")},
            {"d\xe9j\xe0/caf\xe9.png", QFile::decodeName("caf\xe9")},
        };
        for (const auto& [native, title] : cases) {
            const QString path = QFile::decodeName(native);
            QCOMPARE(FileTitleOf(path), title);
            // Round-trips the same bytes through the command line's FileTitle on std::string, so
            // both rules must agree byte for byte.
            QCOMPARE(FileTitleOf(path), QFile::decodeName(QByteArray::fromStdString(FileTitle(native.toStdString()))));
        }
    }

    void cancellingOpenChangesNothing()
    {
        // No open answer is queued, so the dialog comes back with no file and the open is
        // abandoned.
        CWorkbench bench;
        bench.app.OnFileOpen();
        QVERIFY(bench.Frame().ChildFrames().isEmpty());
        QVERIFY(bench.Messages().isEmpty());
    }

    void brokenFilesAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        // Each broken file must produce the image-load message, whereas a missing path or a folder
        // below yields the failed-to-open message instead.
        for (const char* name : {"bad/empty.bmp", "bad/empty.jpg", "bad/truncated_half.png", "bad/text_named.jpg",
                                 "bad/width_zero.bmp", "bad/height_zero.bmp", "bad/width_negative.bmp",
                                 "bad/huge_100000x100000.bmp", "bad/truncated_in_header.bmp", "bad/truncated_in_header.jpg",
                                 "bad/jpeg_soi_eoi_only.jpg", "bad/truncated_half.tif", "bad/sample_above_maxval.pgm"})
            QTest::newRow(name) << TestData(name) << msg::kImageLoadError;
        QTest::newRow("missing") << m_dir.filePath("missing.bmp") << msg::kFailedToOpenDocument;
        QTest::newRow("folder") << m_dir.path() << msg::kFailedToOpenDocument;
        // A named pipe with no writer: refused at once, the program never waits on it.
        const QString pipe = m_dir.filePath("pipe.bmp");
        // mkfifo fails when the path already exists, so any leftover entry is removed first.
        QFile::remove(pipe);
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        QTest::newRow("named pipe") << pipe << msg::kImageLoadError;
    }

    // Same workbench flow as a normal open, but the message handler is swapped for one that
    // records the text along with the window count and caption at the moment the message appears.
    void brokenFilesAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        CWorkbench bench;
        bench.dialogs.openAnswers = {path};
        // While the message is up, nothing of the refused file is to be seen.
        QStringList shown;
        qsizetype windowsDuringMessage = -1;
        QString captionDuringMessage;
        const MessageHandler previous = SetMessageHandler([&](const std::string& text) {
            shown.append(QString::fromStdString(text));
            windowsDuringMessage = bench.Frame().ChildFrames().size();
            captionDuringMessage = bench.Frame().windowTitle();
        });
        bench.app.OnFileOpen();
        // The earlier handler is restored straight after the open so later tests see the usual
        // behaviour.
        SetMessageHandler(previous);
        // Carries out the deferred deletions so that ChildFrames no longer lists a frame that was
        // closed during the refusal.
        CWorkbench::FlushDeletes();
        QCOMPARE(shown, QStringList{message});
        QCOMPARE(windowsDuringMessage, qsizetype(0));
        QCOMPARE(captionDuringMessage, QString("Lumivex"));
        QCOMPARE(bench.Frame().windowTitle(), QString("Lumivex"));
        QVERIFY(bench.Frame().ChildFrames().isEmpty());
        QCOMPARE(bench.Frame().MenuBarId(), 128);
    }

    void saveAsNamesTheFileAndTheDocument_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("title");
        // The expected title follows the name as chosen, cut at its last dot: "photo.BMP" gives
        // "photo" although the file written is "photo.BMP.bmp", because only a lower-case ".bmp"
        // counts as the extension here.
        QTest::newRow("plain name") << "result"
                                    << "result.bmp"
                                    << "result";
        QTest::newRow("with extension") << "result.bmp"
                                        << "result.bmp"
                                        << "result";
        QTest::newRow("upper-case extension") << "photo.BMP"
                                              << "photo.BMP.bmp"
                                              << "photo";
        QTest::newRow(".bmp in a folder name") << "x.bmpdir/out"
                                               << "x.bmpdir/out"
                                               << "out";
    }

    // Writes a 13x7 image under each chosen name. The proposed name is the document title plus
    // ".bmp", and the saved path, title and window title must all follow the written file.
    void saveAsNamesTheFileAndTheDocument()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(QString, title);
        // Created on every row; mkpath also succeeds when the folder exists, which the folder row
        // needs.
        QVERIFY(QDir(m_dir.path()).mkpath("x.bmpdir"));
        CWorkbench bench;
        CLumivexDoc* document = bench.NewDocumentWith(MakePhotoLike(13, 7, 1));
        document->SetTitle("photo - GHE");
        bench.dialogs.saveAnswers = {m_dir.filePath(chosen)};
        bench.Frame().Action(ids::kFileSaveAs)->trigger();
        QCOMPARE(bench.dialogs.proposedNames, QStringList{"photo - GHE.bmp"});
        QCOMPARE(bench.dialogs.saveFilters, (QStringList{"*.bmp", "PNG (*.png)", "TIFF (*.tif *.tiff)"}));
        QCOMPARE(bench.Messages(), QStringList());
        QVERIFY(QFileInfo::exists(m_dir.filePath(written)));
        QCOMPARE(document->GetTitle(), title);
        QCOMPARE(document->GetPathName(), QFileInfo(m_dir.filePath(written)).absoluteFilePath());
        QCOMPARE(bench.Frame().ActiveChildFrame()->windowTitle(), title);
        QVERIFY(bench.app.RecentFiles().isEmpty());  // Save As does not enter the list

        CDibImage reread;
        // The reread file is converted to gray and compared pixel by pixel, so the save must be
        // lossless.
        QVERIFY(reread.LoadFromFile(QFile::encodeName(m_dir.filePath(written)).toStdString()) && reread.ConvertToGray());
        QVERIFY(Pixels(reread) == Pixels(*document->m_pImage));
    }

    void saveAsPngAndTiffFollowTheChosenFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("magic");
        // The explicit length is needed because the TIFF signature holds a NUL byte and the
        // constructor without a length would stop there.
        const QByteArray png("\x89PNG", 4);
        const QByteArray tiff("II*\0", 4);
        QTest::newRow("png, plain name") << "PNG (*.png)"
                                         << "result"
                                         << "result.png"
                                         << "result" << png;
        // Under the PNG filter an upper-case ".PNG" is kept as it is, while another extension such
        // as ".bmp" gets ".png" appended.
        QTest::newRow("png, upper-case extension") << "PNG (*.png)"
                                                   << "photo.PNG"
                                                   << "photo.PNG"
                                                   << "photo" << png;
        QTest::newRow("png, other extension") << "PNG (*.png)"
                                              << "photo.bmp"
                                              << "photo.bmp.png"
                                              << "photo" << png;
        // Under the TIFF filter a plain name gets ".tif", and ".tiff" or ".TIF" in any case is
        // kept.
        QTest::newRow("tiff, plain name") << "TIFF (*.tif *.tiff)"
                                          << "result"
                                          << "result.tif"
                                          << "result" << tiff;
        QTest::newRow("tiff, .tiff") << "TIFF (*.tif *.tiff)"
                                     << "scan.tiff"
                                     << "scan.tiff"
                                     << "scan" << tiff;
        QTest::newRow("tiff, .TIF") << "TIFF (*.tif *.tiff)"
                                    << "scan.TIF"
                                    << "scan.TIF"
                                    << "scan" << tiff;
    }

    // The chosen filter decides the format even though the proposed name still ends in ".bmp"; the
    // first four bytes of the written file must be the expected signature.
    void saveAsPngAndTiffFollowTheChosenFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(QString, title);
        QFETCH(QByteArray, magic);
        CWorkbench bench;
        CLumivexDoc* document = bench.NewDocumentWith(MakePhotoLike(13, 7, 1));
        document->SetTitle("photo - GHE");
        bench.dialogs.saveAnswers = {m_dir.filePath(chosen)};
        bench.dialogs.saveFilterAnswers = {filter};
        bench.Frame().Action(ids::kFileSaveAs)->trigger();
        QCOMPARE(bench.dialogs.proposedNames, QStringList{"photo - GHE.bmp"});
        QCOMPARE(bench.Messages(), QStringList());
        QFile file(m_dir.filePath(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(4), magic);
        QCOMPARE(document->GetTitle(), title);
        CDibImage reread;
        QVERIFY(reread.LoadFromFile(QFile::encodeName(m_dir.filePath(written)).toStdString()) && reread.ConvertToGray());
        QVERIFY(Pixels(reread) == Pixels(*document->m_pImage));
    }

    // Shortcuts reach the frame only while its window is active, so the test waits for activation
    // and sends the key to the focused widget, or to the frame when nothing has focus.
    void theSaveKeyOpensSaveAs()
    {
        CWorkbench bench;
        bench.NewDocumentWith(MakePhotoLike(9, 5, 9))->SetTitle("keyed");
        CMainFrame& frame = bench.Frame();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QTest::keyClick(frame.focusWidget() ? frame.focusWidget() : &frame, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(bench.dialogs.proposedNames, QStringList{"keyed.bmp"});
        // The open key, too, reaches its dialog from a document window.
        QTest::keyClick(frame.focusWidget() ? frame.focusWidget() : &frame, Qt::Key_O, Qt::ControlModifier);
        // The open dialog reports its four filters, which shows it was opened; with no queued
        // answer it is treated as cancelled.
        QCOMPARE(bench.dialogs.openFilters.size(), qsizetype(4));
    }

    void anAddedExtensionNeedsConfirmationToReplace()
    {
        const QString existing = m_dir.filePath("keep.bmp");
        QFile file(existing);
        // Leaves a three-byte placeholder so the test can tell whether it was overwritten.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
        file.close();
        CWorkbench bench;
        CLumivexDoc* document = bench.NewDocumentWith(MakePhotoLike(9, 5, 2));
        const QString before = document->GetTitle();

        // "keep" becomes "keep.bmp" once the extension is added, which collides with the
        // placeholder and raises a replace question; answering no leaves the file and the title
        // untouched.
        bench.dialogs.saveAnswers = {m_dir.filePath("keep")};
        bench.dialogs.replaceAnswers = {false};
        document->OnFileSaveAs();
        QCOMPARE(bench.dialogs.replaceQuestions, QStringList{existing});
        QCOMPARE(QFileInfo(existing).size(), qint64(3));
        QCOMPARE(document->GetTitle(), before);

        bench.dialogs.saveAnswers = {m_dir.filePath("keep")};
        bench.dialogs.replaceAnswers = {true};
        document->OnFileSaveAs();
        // An 8-bit BMP is 14 bytes of file header, 40 bytes of info header and 256 four-byte
        // palette entries, making 1078 bytes. Each 9-pixel row is padded to 12 bytes, and 5 rows
        // add 60 bytes.
        QCOMPARE(QFileInfo(existing).size(), qint64(1078 + 12 * 5));
        QCOMPARE(document->GetTitle(), QString("keep"));

        // A name the dialog itself confirmed is not asked about again.
        bench.dialogs.saveAnswers = {existing};
        // The full existing name needs no extension added, so no second question is asked and the
        // count stays at two.
        document->OnFileSaveAs();
        QCOMPARE(bench.dialogs.replaceQuestions.size(), qsizetype(2));
    }

    void aFailedOrCancelledSaveChangesNothing()
    {
        CWorkbench bench;
        CLumivexDoc* document = bench.NewDocumentWith(MakePhotoLike(9, 5, 3));
        const QString before = document->GetTitle();
        // Nothing is queued, so the dialog is cancelled.
        document->OnFileSaveAs();  // cancelled
        QCOMPARE(document->GetTitle(), before);
        QVERIFY(bench.Messages().isEmpty());

        // Writing into a folder that does not exist must give exactly one message naming the file,
        // and must leave the title and path name empty as before.
        bench.dialogs.saveAnswers = {m_dir.filePath("no/such/folder/out.bmp")};
        document->OnFileSaveAs();
        QCOMPARE(bench.Messages().size(), qsizetype(1));  // the file error, named by the export
        QVERIFY(bench.Messages()[0].contains("out.bmp"));
        QCOMPARE(document->GetTitle(), before);
        QVERIFY(document->GetPathName().isEmpty());
    }

    void saveAsNeedsAGrayImage()
    {
        CWorkbench bench;
        // A new document has no gray image, so Save As is disabled, and calling it directly does
        // not even open the dialog.
        bench.app.OnFileNew();
        QVERIFY(!bench.Frame().Action(ids::kFileSaveAs)->isEnabled());
        bench.Frame().ActiveDocument()->OnFileSaveAs();
        QVERIFY(bench.dialogs.proposedNames.isEmpty());

        // An image that cannot be converted keeps the action enabled, but the conversion failure
        // is reported before any dialog appears.
        CLumivexDoc* document = bench.NewDocumentWith(testing_support::MakeUnconvertible());
        QVERIFY(bench.Frame().Action(ids::kFileSaveAs)->isEnabled());
        document->OnFileSaveAs();
        QCOMPARE(bench.Messages(), QStringList{msg::kGrayConversionFailed});
        QVERIFY(bench.dialogs.proposedNames.isEmpty());
    }

    void aCommandOpensItsResultAsANewDocument()
    {
        CWorkbench bench;
        // The source must stay as it was, and the result must equal Ghe applied to a copy of the
        // source.
        CLumivexDoc* source = bench.NewDocumentWith(MakePhotoLike(40, 30, 4));
        source->SetTitle("photo");
        const std::vector<std::uint8_t> before = Pixels(*source->m_pImage);

        bench.Frame().Action(32774)->trigger();  // GHE
        CLumivexDoc* result = bench.Frame().ActiveDocument();
        QVERIFY(result && result != source);
        QCOMPARE(result->GetTitle(), QString("photo - GHE"));
        QVERIFY(IsTimeText(bench.Frame().PaneText(1)));
        // The pane text must be built from the same elapsed string the result document stores.
        QCOMPARE(bench.Frame().PaneText(1), "Time (s):" + result->m_strElapsed);
        QVERIFY(Pixels(*source->m_pImage) == before);
        auto expected = Copy(*source->m_pImage);
        QVERIFY(Ghe(expected->View(), expected->Target()));
        QVERIFY(Pixels(*result->m_pImage) == Pixels(*expected));
        QVERIFY(!QApplication::overrideCursor());

        // Titles accumulate: a stretch with the dialog's defaults, then GHE on its result.
        int dialogs = 0;
        // The runner presses OK on every parameter dialog and counts how many were shown, so the
        // stretch is shown to need exactly one.
        SetParamDialogRunner([&](CParamDialog& dialog) {
            ++dialogs;
            dialog.OkButton()->click();
            return dialog.result() == QDialog::Accepted;
        });
        // Each result becomes the active window, so the source is activated again to run the
        // stretch on it rather than on the GHE result.
        bench.Frame().MdiArea()->setActiveSubWindow(bench.Frame().ChildFrames()[0]);
        bench.Frame().Action(32772)->trigger();
        QCOMPARE(dialogs, 1);
        QCOMPARE(bench.Frame().ActiveDocument()->GetTitle(), QString("photo - Stretch(10%)"));
        bench.Frame().Action(32774)->trigger();
        QCOMPARE(bench.Frame().ActiveDocument()->GetTitle(), QString("photo - Stretch(10%) - GHE"));
        // Four windows: the source, its GHE result, the stretch result and that result's GHE
        // result.
        QCOMPARE(bench.Frame().ChildFrames().size(), qsizetype(4));
        QVERIFY(bench.Messages().isEmpty());
    }

    void everyCommandRunsWithItsDefaults()
    {
        CWorkbench bench;
        SetParamDialogRunner([](CParamDialog& dialog) {
            dialog.OkButton()->click();
            return dialog.result() == QDialog::Accepted;
        });
        CLumivexDoc* source = bench.NewDocumentWith(MakePhotoLike(64, 48, 5));
        source->SetTitle("src");
        QCOMPARE(bench.Frame().ChildFrames().size(), qsizetype(1));
        // Each command's result becomes active, so the source window is reactivated before every
        // trigger. Its title and pixels must match what RunCommand gives on a copy of the source
        // with the command's default values.
        for (const CommandSpec& command : Commands()) {
            bench.Frame().MdiArea()->setActiveSubWindow(bench.Frame().ChildFrames()[0]);
            bench.Frame().Action(command.id)->trigger();
            CLumivexDoc* result = bench.Frame().ActiveDocument();
            QVERIFY2(result != source, command.item.data());
            QCOMPARE(result->GetTitle(), QString::fromStdString("src" + command.suffix(command.Defaults())));
            auto work = Copy(*source->m_pImage);
            auto expected = RunCommand(command, *work, "src", command.Defaults());
            QVERIFY(expected);
            QVERIFY2(Pixels(*result->m_pImage) == Pixels(*expected->image), command.item.data());
        }
        QCOMPARE(bench.Messages(), QStringList());
    }

    void aCancelledDialogOrARefusalMakesNoDocument()
    {
        CWorkbench bench;
        CLumivexDoc* source = bench.NewDocumentWith(MakePhotoLike(20, 16, 6));
        // Sets a known elapsed time on the source so the test can check that neither a cancel nor
        // a refusal overwrites the pane.
        source->m_strElapsed = "0.047";
        source->ShowElapsedTime();
        SetParamDialogRunner([](CParamDialog&) { return false; });
        bench.Frame().Action(32775)->trigger();  // AHE, cancelled
        QCOMPARE(bench.Frame().ChildFrames().size(), qsizetype(1));
        QCOMPARE(bench.Frame().PaneText(1), QString("Time (s):0.047"));

        SetParamDialogRunner([](CParamDialog& dialog) {
            // Puts 99 into the dialog control whose id is given, which the comment below describes
            // as a window larger than the 20x16 image.
            qobject_cast<QLineEdit*>(dialog.Control(1002))->setText("99");
            dialog.OkButton()->click();
            return dialog.result() == QDialog::Accepted;
        });
        bench.Frame().Action(32775)->trigger();  // AHE with a window larger than the image
        QCOMPARE(bench.Messages(), QStringList{msg::kWindowNotAdequate});
        QCOMPARE(bench.Frame().ChildFrames().size(), qsizetype(1));
        QCOMPARE(bench.Frame().PaneText(1), QString("Time (s):0.047"));
        QVERIFY(!QApplication::overrideCursor());
    }

    void documentsWithoutGrayImagesAreNotProcessed()
    {
        CWorkbench bench;
        bench.app.OnFileNew();
        // The disabled action is bypassed by calling OnProcessingCommand directly, and the
        // document count must stay at one.
        QVERIFY(!bench.Frame().Action(32774)->isEnabled());
        bench.Frame().ActiveDocument()->OnProcessingCommand(*FindCommand(32774));
        QCOMPARE(bench.Frame().ChildFrames().size(), qsizetype(1));

        CLumivexDoc* unconvertible = bench.NewDocumentWith(testing_support::MakeUnconvertible());
        unconvertible->OnProcessingCommand(*FindCommand(32774));
        QCOMPARE(bench.Messages(), QStringList{msg::kGrayConversionFailed});
        // Two windows remain: the empty new document and the unconvertible one, with no result
        // added.
        QCOMPARE(bench.Frame().ChildFrames().size(), qsizetype(2));
        QVERIFY(!QApplication::overrideCursor());
    }

    void theWindowKeepsServingEventsUnderTheWaitCursor()
    {
        CWorkbench bench;
        CLumivexDoc* source = bench.NewDocumentWith(MakePhotoLike(10, 10, 7));
        source->SetTitle("s");
        // An ad hoc command with id 1 whose operation blocks until released and whose suffix gives
        // " - Wait".
        const CommandSpec wait{1, "wait", "&Test", "&Wait", "Wait", false, nullptr, {}, WaitSuffix, WaitForRelease};
        std::promise<void> release;
        g_pRelease = &release;
        Qt::CursorShape shape = Qt::ArrowCursor;
        bool served = false;
        // A zero-delay timer fires only if the event loop runs while OnProcessingCommand is busy.
        // Because the operation waits for this timer's release, a loop that stopped serving events
        // would never return. The cursor shape is read inside the timer, while the command is
        // still running.
        QTimer::singleShot(0, [&] {
            served = true;
            if (QApplication::overrideCursor())
                shape = QApplication::overrideCursor()->shape();
            release.set_value();
        });
        source->OnProcessingCommand(wait);
        // Cleared because the promise it points to goes out of scope when the test ends.
        g_pRelease = nullptr;
        QVERIFY(served);
        QCOMPARE(shape, Qt::WaitCursor);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(bench.Frame().ActiveDocument()->GetTitle(), QString("s - Wait"));
    }

    void inputIsDroppedWhileAnOperationRuns()
    {
        QLineEdit edit;
        QPushButton button("b");
        edit.show();
        button.show();
        int clicks = 0;
        connect(&button, &QPushButton::clicked, [&] { ++clicks; });
        {
            CInputBlocker blocker;
            QTest::keyClicks(&edit, "abc");
            QTest::mouseClick(&button, Qt::LeftButton);
            QVERIFY(edit.text().isEmpty());
            QCOMPARE(clicks, 0);
        }
        QTest::keyClicks(&edit, "abc");
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(edit.text(), QString("abc"));
        QCOMPARE(clicks, 1);
    }

    void aWorkersMessageIsShownByTheInterfaceThread()
    {
        // ShowMessage is routed to a message box, and the modal hook records the box's title, text
        // and icon and then presses OK, so the test does not hang.
        InstallMessageBoxHandler();
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool answered = false;
        WhenModalShown<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            answered = true;
            box->button(QMessageBox::Ok)->click();
        });
        CInputBlocker blocker;  // as during a command: the box itself still takes input
        // The message is raised inside the function run by RunWhileRepaintingImpl and must still
        // be shown and answered. The handler is reset afterwards so later tests do not get the
        // message-box handler.
        const bool completed = RunWhileRepaintingImpl([] { ShowMessage(msg::kMaskNotAdequate); });
        SetMessageHandler({});
        QVERIFY(completed && answered);
        QCOMPARE(title, QString("Lumivex"));
        QCOMPARE(text, QString(msg::kMaskNotAdequate));
        QCOMPARE(icon, QMessageBox::Warning);
    }

private:
    // Created once for the test object and removed when it is destroyed, so files written by one
    // test function are still there in later ones.
    QTemporaryDir m_dir;
};

// Creates the application object and runs every private slot in order. The moc include is needed
// because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(DocumentTest)
#include "document_test.moc"
