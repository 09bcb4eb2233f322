/*
 * Implements the application object: it starts the program, owns the main window and serves as the
 * document host. InitInstance registers resources, names the application, installs the message
 * handler, applies the screen metrics, reads the recent-file list and registers itself as host,
 * all before it creates the main window. MakeDocument creates documents with numbered untitled
 * names, and ShowDocument hands each one to a new child frame, which it shows and activates. The
 * recent-file list is kept in memory and written back only by ExitInstance.
 */
#include "ui/lumivex_app.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QSettings>

#include "core/message_texts.h"
#include "core/messages.h"
#include "document/file_dialogs.h"
#include "document/lumivex_doc.h"
#include "ui/about_dlg.h"
#include "ui/child_frame.h"
#include "ui/histogram_dlg.h"
#include "ui/lumivex_view.h"
#include "ui/main_frame.h"
#include "ui/message_box.h"
#include "ui/screen_setup.h"
#include "ui/string_table.h"

// Resources compiled into a static library must be registered by name, outside any namespace.
static void InitResources()
{
    Q_INIT_RESOURCE(lumivex);
}

namespace {

constexpr char kRecentGroup[] = "Recent File List";

QSettings ProgramSettings()
{
    return QSettings(QString::fromLatin1(strings::kCompany), QString::fromLatin1(strings::kAppName));
}

}  // namespace

CLumivexApp::CLumivexApp() = default;

CLumivexApp::~CLumivexApp()
{
    // The main window is destroyed first, while this object is still the host. The host is cleared
    // only if it still points here.
    m_pMainWnd.reset();
    if (TheDocHost() == this)
        SetDocHost(nullptr);
}

bool CLumivexApp::InitInstance()
{
    // Resources are registered before the window icon is loaded from them.
    InitResources();
    QApplication::setApplicationName(QString::fromLatin1(strings::kAppName));
    QApplication::setOrganizationName(QString::fromLatin1(strings::kCompany));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/lumivex.png")));
    InstallMessageBoxHandler();
    SetScreenMetricsFromPrimaryScreen();
    LoadStdProfileSettings();
    SetDocHost(this);

    m_pMainWnd = std::make_unique<CMainFrame>(this);
    // If the main window fails to build, it is destroyed and start-up reports failure.
    if (!m_pMainWnd->OnCreate()) {
        m_pMainWnd.reset();
        return false;
    }
    m_pMainWnd->resize(1000, 720);
    m_pMainWnd->show();
    return true;
}

void CLumivexApp::ExitInstance()
{
    SaveStdProfileSettings();
}

void CLumivexApp::LoadStdProfileSettings()
{
    QSettings settings = ProgramSettings();
    settings.beginGroup(QString::fromLatin1(kRecentGroup));
    m_recentFiles.clear();
    // Keys File1 to FileN are read in order and empty ones are skipped, so gaps close up in the
    // list.
    for (int i = 1; i <= strings::kRecentFileCount; ++i) {
        const QString path = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (!path.isEmpty())
            m_recentFiles.append(path);
    }
}

void CLumivexApp::SaveStdProfileSettings() const
{
    QSettings settings = ProgramSettings();
    settings.beginGroup(QString::fromLatin1(kRecentGroup));
    for (int i = 1; i <= strings::kRecentFileCount; ++i) {
        const QString key = QStringLiteral("File%1").arg(i);
        // Keys beyond the list's length are removed, so entries dropped from the list do not come
        // back at the next start.
        if (i <= m_recentFiles.size())
            settings.setValue(key, m_recentFiles[i - 1]);
        else
            settings.remove(key);
    }
}

void CLumivexApp::AddToRecentFileList(const QString& path)
{
    // The path is made absolute before comparing, so one file reached by different relative paths
    // gets one entry. removeAll and then prepend move an existing entry to the front, and trimming
    // drops the oldest entries.
    const QString full = QFileInfo(path).absoluteFilePath();
    m_recentFiles.removeAll(full);
    m_recentFiles.prepend(full);
    while (m_recentFiles.size() > strings::kRecentFileCount)
        m_recentFiles.removeLast();
}

void CLumivexApp::OnAppAbout()
{
    CAboutDlg dialog(m_pMainWnd.get());
    dialog.exec();
}

void CLumivexApp::OnFileNew()
{
    CreateNewDocument();
}

void CLumivexApp::OnFileOpen()
{
    const QString path = FileDialogs().GetOpenFileName(m_pMainWnd.get(), OpenFileFilters());
    if (path.isEmpty())
        return;
    const QString title = FileTitleOf(path);

    if (!m_pMainWnd)
        return;
    // Nothing of a refused file appears: no window while its message is up,
    // and no title of a window that never was in the main window's caption.
    std::unique_ptr<CLumivexDoc> opened = MakeDocument();
    // If reading fails, the document is destroyed with its unique_ptr and never shown, though the
    // untitled counter has already advanced.
    if (!opened->OnOpenDocument(path))
        return;
    CLumivexDoc* document = ShowDocument(std::move(opened));
    // The file's title replaces the untitled name that MakeDocument gave.
    document->SetTitle(title);
    document->ShowElapsedTime();
    // A failed gray conversion only shows a message; the document stays open and its views are
    // still updated.
    if (!document->ConvertImageToGray())
        ShowMessage(msg::kGrayConversionFailed);
    document->UpdateAllViews();
}

CLumivexDoc* CLumivexApp::CreateNewDocument()
{
    if (!m_pMainWnd)
        return nullptr;
    return ShowDocument(MakeDocument());
}

std::unique_ptr<CLumivexDoc> CLumivexApp::MakeDocument()
{
    auto document = std::make_unique<CLumivexDoc>();
    // The counter is pre-incremented, so the first untitled name ends in 1.
    document->SetTitle(QString::fromLatin1(strings::kDocName) + QString::number(++m_nUntitledCount));
    return document;
}

CLumivexDoc* CLumivexApp::ShowDocument(std::unique_ptr<CLumivexDoc> owned)
{
    CLumivexDoc* document = owned.get();
    // The child frame takes ownership of the document; the raw pointer returned still refers to
    // the frame's document.
    auto* frame = new CChildFrame(std::move(owned));
    m_pMainWnd->AddChildFrame(frame);
    // The view is initialised before its frame is shown and activated, and it then takes focus.
    frame->View()->OnInitialUpdate();
    frame->show();
    m_pMainWnd->MdiArea()->setActiveSubWindow(frame);
    frame->View()->setFocus();
    return document;
}

void CLumivexApp::CloseDocument(CLumivexDoc* document)
{
    if (!m_pMainWnd)
        return;
    // Only the first frame showing the document is closed; a document in no frame is ignored.
    for (CChildFrame* frame : m_pMainWnd->ChildFrames()) {
        if (frame->Document() == document) {
            frame->close();
            return;
        }
    }
}

void CLumivexApp::SetPaneText(int pane, const QString& text)
{
    if (m_pMainWnd)
        m_pMainWnd->SetPaneText(pane, text);
}

QWidget* CLumivexApp::MainWindow()
{
    return m_pMainWnd.get();
}

std::unique_ptr<QWidget> CLumivexApp::CreateHistogramDlg(CDibImage* image)
{
    // The dialog has the main window as its owner, and the caller holds it through the returned
    // pointer; a failed Create yields null.
    auto dialog = std::make_unique<CHistogramDlg>(image, m_pMainWnd.get());
    if (!dialog->Create())
        return nullptr;
    return dialog;
}
