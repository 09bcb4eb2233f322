/*
 * Builds and runs the program's main MDI window: its actions from the shell and processing command
 * tables, two menu sets, the toolbar, six status panes, and the statistics and before/after
 * windows it opens. Most command handlers call UpdateCommandUi afterwards. UpdateCommandUi
 * re-derives enabled and checked states, the menu bar (set 128 with no subwindow, 129 with one),
 * pane 1, the zoom pane and the title from the current subwindow; menus also refresh as they open.
 * OnCreate has to follow construction, since it makes the actions, bars and panes that
 * UpdateCommandUi dereferences. An application-wide event filter suppresses tooltips on flagged
 * buttons and refreshes the lock-key panes. Document windows join through AddChildFrame, which
 * wires their signals and zoom synchronization.
 */
#include "ui/main_frame.h"

#include <algorithm>
#include <cmath>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include "document/commands/command_table.h"
#include "document/lumivex_doc.h"
#include "ui/child_frame.h"
#include "ui/compare_frame.h"
#include "ui/lock_keys.h"
#include "ui/lumivex_app.h"
#include "ui/lumivex_view.h"
#include "ui/statistics_dlg.h"
#include "ui/string_table.h"
#include "ui/view_sync.h"

namespace {

QString ToQString(std::string_view text)
{
    // The size is passed explicitly because a string_view need not end in a null.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString MenuEscaped(QString text)
{
    // In menu text a single & marks a mnemonic. Doubling it shows a literal ampersand, so a title
    // "A&B" becomes "A&&B".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

CMainFrame::CMainFrame(CLumivexApp* app) : m_pApp(app)
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QString::fromLatin1(strings::kAppName));
    setWindowIcon(QIcon(QStringLiteral(":/icons/lumivex.png")));
    setContextMenuPolicy(Qt::NoContextMenu);

    m_pMdiArea = new QMdiArea(this);
    m_pMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_pMdiArea);
    m_pViewSync = new CViewSync(this);
    // Fires on every activation change, also with null when no window is active. qobject_cast
    // filters out null and before/after windows, but UpdateCommandUi still runs for them.
    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        if (auto* frame = qobject_cast<CChildFrame*>(window))
            frame->Document()->ShowElapsedTime();
        UpdateCommandUi();
    });
}

CMainFrame::~CMainFrame()
{
    // The filter and the activation signal are cut first. That way deleting the windows below
    // sends no events or UpdateCommandUi calls into a frame that is being destroyed.
    qApp->removeEventFilter(this);
    m_pMdiArea->disconnect(this);
    // Document windows go before the frame's bars and actions they refer to.
    const QList<QMdiSubWindow*> windows = m_pMdiArea->subWindowList();
    for (QMdiSubWindow* window : windows)
        delete window;
}

bool CMainFrame::OnCreate()
{
    // Actions come before menus and the toolbar, which look them up by id. The status bar comes
    // before UpdateLockIndicators and UpdateCommandUi, which write its panes. As shown, both
    // creators return true.
    CreateActions();
    CreateMenus();
    if (!CreateToolBar() || !CreateStatusBar())
        return false;
    ShowMenuBar(128);
    qApp->installEventFilter(this);
    UpdateLockIndicators();
    UpdateCommandUi();
    return true;
}

QAction* CMainFrame::MakeAction(int id, const QString& item, const QString& prompt, const QString& tooltip)
{
    // Owned by the frame and filed in m_actions under its id. A repeated id replaces the map
    // entry, while the earlier action stays a child of the frame.
    auto* action = new QAction(item, this);
    action->setData(id);
    // The object name carries the id, so id 7 becomes "ID_7".
    action->setObjectName(QStringLiteral("ID_%1").arg(id));
    action->setStatusTip(prompt);
    // Without a tooltip of its own a button shows nothing rather than its item text.
    action->setToolTip(tooltip);
    m_actions[id] = action;
    return action;
}

void CMainFrame::CreateActions()
{
    for (const ShellCommand& command : kShellCommands)
        MakeAction(command.id, QString::fromLatin1(command.item), QString::fromLatin1(command.prompt),
                   QString::fromLatin1(command.tooltip));

    // The accelerators: every window of the program uses the main frame's table.
    const std::pair<int, QKeySequence> keys[] = {
        {ids::kFileNew, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {ids::kFileOpen, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {ids::kFileSaveAs, QKeySequence(Qt::CTRL | Qt::Key_S)},
    };
    // The keyed actions are also added to the frame itself. Their shortcuts then work in either
    // menu set, including set 128, which has no New or Save As item.
    for (const auto& [id, key] : keys) {
        m_actions[id]->setShortcut(key);
        m_actions[id]->setShortcutContext(Qt::WindowShortcut);
        addAction(m_actions[id]);
    }

    // Checkable actions deliver their new state through triggered(bool), which the toolbar and
    // status-bar handlers use.
    Action(ids::kViewToolbar)->setCheckable(true);
    Action(ids::kViewStatusBar)->setCheckable(true);
    Action(ids::kHistogram)->setCheckable(true);
    Action(ids::kFitToWindow)->setCheckable(true);
    Action(ids::kStatistics)->setCheckable(true);
    Action(ids::kFileOpen)->setIcon(QIcon(QStringLiteral(":/icons/open.png")));
    Action(ids::kFileSaveAs)->setIcon(QIcon(QStringLiteral(":/icons/save.png")));
    Action(ids::kHistogram)->setIcon(QIcon(QStringLiteral(":/icons/histogram.png")));
    Action(ids::kFitToWindow)->setIcon(QIcon(QStringLiteral(":/icons/fit.png")));
    // The pictures belong to the toolbar; menu items stay plain text.
    for (int id : {ids::kFileOpen, ids::kFileSaveAs, ids::kHistogram, ids::kFitToWindow})
        Action(id)->setIconVisibleInMenu(false);

    connect(Action(ids::kFileNew), &QAction::triggered, this, [this] { m_pApp->OnFileNew(); });
    connect(Action(ids::kFileOpen), &QAction::triggered, this, [this] { m_pApp->OnFileOpen(); });
    connect(Action(ids::kFileClose), &QAction::triggered, this, [this] {
        if (QMdiSubWindow* window = m_pMdiArea->currentSubWindow())
            window->close();
    });
    connect(Action(ids::kFileSaveAs), &QAction::triggered, this, [this] {
        if (CLumivexDoc* document = ActiveDocument())
            document->OnFileSaveAs();
        UpdateCommandUi();
    });
    // Exit goes through the normal close, so event() closes every subwindow first.
    connect(Action(ids::kAppExit), &QAction::triggered, this, &QWidget::close);
    connect(Action(ids::kViewToolbar), &QAction::triggered, this, [this](bool shown) {
        m_pToolBar->setVisible(shown);
        UpdateCommandUi();
    });
    connect(Action(ids::kViewStatusBar), &QAction::triggered, this, [this](bool shown) {
        statusBar()->setVisible(shown);
        UpdateCommandUi();
    });
    connect(Action(ids::kHistogram), &QAction::triggered, this, [this] {
        if (CLumivexDoc* document = ActiveDocument())
            document->OnHistogram();
        UpdateCommandUi();
    });
    connect(Action(ids::kFitToWindow), &QAction::triggered, this, [this] {
        if (CLumivexView* view = ActiveView())
            view->OnFitToWindow();
        UpdateCommandUi();
    });
    connect(Action(ids::kStatistics), &QAction::triggered, this, [this] {
        ToggleStatistics();
        UpdateCommandUi();
    });
    connect(Action(ids::kWindowCascade), &QAction::triggered, m_pMdiArea, &QMdiArea::cascadeSubWindows);
    connect(Action(ids::kWindowTile), &QAction::triggered, this, &CMainFrame::TileHorizontally);
    connect(Action(ids::kAppAbout), &QAction::triggered, this, [this] { m_pApp->OnAppAbout(); });
    CreateZoomActions();

    // The lambda keeps a reference to the table entry, so each action hands its own CommandSpec to
    // the active document.
    for (const CommandSpec& command : Commands()) {
        QAction* action = MakeAction(command.id, ToQString(command.item), ToQString(command.prompt), QString());
        connect(action, &QAction::triggered, this, [this, &command] {
            if (CLumivexDoc* document = ActiveDocument())
                document->OnProcessingCommand(command);
            UpdateCommandUi();
        });
    }
}

void CMainFrame::CreateMenus()
{
    // A helper that creates a menu parented to the frame and appends it to the given set. Every
    // menu refreshes the command state on opening.
    const auto menu = [this](const char* title, QList<QMenu*>& bar) {
        auto* created = new QMenu(QString::fromLatin1(title), this);
        // Menus show the state of the moment they open, as menus always have.
        connect(created, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
        bar.append(created);
        return created;
    };

    // Set 128 is the bar without subwindows. The same QAction objects are shared by both sets and
    // the toolbar, so one enable or check reaches all of them.
    QMenu* file = menu("&File", m_menus128);
    file->addAction(Action(ids::kFileOpen));
    file->addSeparator();
    file->addAction(Action(ids::kAppExit));
    QMenu* view = menu("&View", m_menus128);
    view->addAction(Action(ids::kViewToolbar));
    view->addAction(Action(ids::kViewStatusBar));
    menu("&Help", m_menus128)->addAction(Action(ids::kAppAbout));

    file = menu("&File", m_menus129);
    file->addAction(Action(ids::kFileOpen));
    file->addAction(Action(ids::kFileClose));
    file->addAction(Action(ids::kFileSaveAs));
    file->addSeparator();
    file->addAction(Action(ids::kAppExit));
    view = menu("&View", m_menus129);
    view->addAction(Action(ids::kViewToolbar));
    view->addAction(Action(ids::kViewStatusBar));
    view->addSeparator();
    view->addAction(Action(ids::kHistogram));
    view->addSeparator();
    view->addAction(Action(ids::kFitToWindow));
    view->addSeparator();
    for (int id : {ids::kZoomIn, ids::kZoomOut, ids::kActualSize, ids::kZoomToWindow})
        view->addAction(Action(id));
    view->addSeparator();
    view->addAction(Action(ids::kSynchronizeViews));
    view->addAction(Action(ids::kCompareWithSource));
    view->addSeparator();
    view->addAction(Action(ids::kStatistics));

    // The processing menus, in the command table's order.
    QMenu* current = nullptr;
    std::string_view currentTitle;
    // Consecutive commands with the same menu title share a menu. A title that returns after a
    // different one starts a new menu, so titles A, A, B, A give menus A, B, A.
    for (const CommandSpec& command : Commands()) {
        if (!current || command.menu != currentTitle) {
            // The temporary std::string supplies a null-terminated title for the helper's call.
            current = menu(std::string(command.menu).c_str(), m_menus129);
            currentTitle = command.menu;
        }
        if (command.separatorBefore)
            current->addSeparator();
        current->addAction(Action(command.id));
    }

    m_pWindowMenu = menu("&Window", m_menus129);
    m_pWindowMenu->addAction(Action(ids::kWindowCascade));
    m_pWindowMenu->addAction(Action(ids::kWindowTile));
    // Connected after the helper's UpdateCommandUi connection, so the state refresh runs before
    // the window list is rebuilt.
    connect(m_pWindowMenu, &QMenu::aboutToShow, this, &CMainFrame::RebuildWindowMenu);
    // The group owns the window-list entries, so RebuildWindowMenu can find and delete exactly
    // those.
    m_pWindowList = new QActionGroup(this);
    m_pWindowList->setExclusive(false);  // a check mark, not a radio dot
    menu("&Help", m_menus129)->addAction(Action(ids::kAppAbout));
}

bool CMainFrame::CreateToolBar()
{
    m_pToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_pToolBar->setObjectName(QStringLiteral("ToolBar"));
    m_pToolBar->setIconSize(QSize(16, 15));
    m_pToolBar->setMovable(true);
    m_pToolBar->setFloatable(true);
    m_pToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_pToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    for (int id : {ids::kFileOpen, ids::kFileSaveAs, ids::kHistogram, ids::kFitToWindow})
        m_pToolBar->addAction(Action(id));
    // These two buttons have a prompt but no tooltip.
    for (int id : {ids::kHistogram, ids::kFitToWindow})
        if (QWidget* button = m_pToolBar->widgetForAction(Action(id)))
            button->setProperty("lumivexNoToolTip", true);
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
    return true;
}

bool CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    const QFontMetrics metrics(bar->font());
    // Pane 0 takes the stretch and holds prompts. Panes 1–4 are permanent widgets at the right, in
    // this order.
    for (int pane = 0; pane < 5; ++pane) {
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("Pane%1").arg(pane));
        label->setTextFormat(Qt::PlainText);
        m_panes[pane] = label;
        if (pane == 0) {
            label->setText(QString::fromLatin1(strings::kReady));
            bar->addWidget(label, 1);
            continue;
        }
        // Each pane is as wide as its template text: 51 spaces, "CAP", "NUM", "SCRL".
        static const char* const widths[] = {nullptr, nullptr, "CAP", "NUM", "SCRL"};
        // The width template for pane 1 is kTimePaneChars spaces; the lock panes use their own
        // indicator text.
        const QString sample = pane == 1 ? QString(strings::kTimePaneChars, QLatin1Char(' '))
                                         : QString::fromLatin1(widths[pane]);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setAlignment(pane == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        // The width is the template's text advance, plus both frame sides, plus 6 pixels. The pane
        // keeps this size as its text appears and disappears.
        label->setFixedWidth(metrics.horizontalAdvance(sample) + 2 * label->frameWidth() + 6);
        bar->addPermanentWidget(label);
    }
    // The zoom pane, after the lock keys.
    auto* zoomPane = new QLabel(bar);
    zoomPane->setObjectName(QStringLiteral("Pane5"));
    zoomPane->setTextFormat(Qt::PlainText);
    zoomPane->setFrameShape(QFrame::Panel);
    zoomPane->setFrameShadow(QFrame::Sunken);
    zoomPane->setAlignment(Qt::AlignCenter);
    zoomPane->setFixedWidth(metrics.horizontalAdvance(QString::fromLatin1(strings::kZoomPaneSample)) +
                            2 * zoomPane->frameWidth() + 6);
    bar->addPermanentWidget(zoomPane);
    m_panes[5] = zoomPane;
    return true;
}

void CMainFrame::ShowMenuBar(int id)
{
    // An early return for the bar already shown keeps the frequent UpdateCommandUi calls from
    // clearing and refilling it. The menus are children of the frame, so they survive clear() and
    // are re-added.
    if (m_nMenuBarId == id)
        return;
    m_nMenuBarId = id;
    QMenuBar* bar = menuBar();
    bar->clear();
    for (QMenu* menu : id == 128 ? m_menus128 : m_menus129)
        bar->addMenu(menu);
}

void CMainFrame::AddChildFrame(CChildFrame* frame)
{
    // Taken before adding, so its size counts the windows already open.
    const QList<QMdiSubWindow*> existing = m_pMdiArea->subWindowList();
    m_pMdiArea->addSubWindow(frame);
    // New windows cascade from the top-left corner, one title bar further
    // each time, and start again at the corner once they would leave the area.
    const QSize area = m_pMdiArea->viewport()->size();
    // Two thirds of the area, but never smaller than 200 by 150.
    const QSize size(std::max(200, area.width() * 2 / 3), std::max(150, area.height() * 2 / 3));
    const int step = std::max(8, frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame));
    // The number of diagonal positions that still fit. With an area of 900x600, a size of 600x400
    // and a step of 25, min(12, 8) + 1 gives 9, so the tenth window returns to the corner. If the
    // window is larger than the area, the max makes every window start at the corner.
    const int places = std::max(1, std::min((area.width() - size.width()) / step, (area.height() - size.height()) / step) + 1);
    const int slot = static_cast<int>(existing.size()) % places;
    frame->setGeometry(slot * step, slot * step, size.width(), size.height());
    connect(frame->Document(), &CLumivexDoc::TitleChanged, this, &CMainFrame::UpdateCommandUi);
    connect(frame->Document(), &CLumivexDoc::ImageChanged, this, &CMainFrame::UpdateCommandUi);
    connect(frame, &QMdiSubWindow::windowStateChanged, this, &CMainFrame::UpdateCommandUi);
    // Queued, so UpdateCommandUi runs later from the event loop rather than while the window is
    // being torn down.
    connect(frame, &QObject::destroyed, this, &CMainFrame::UpdateCommandUi, Qt::QueuedConnection);
    AddZoomArea(frame, frame->View());
    // A result made while windows move together joins its source's place.
    connect(frame->Document(), &CLumivexDoc::ImageChanged, this, [this, frame] { m_pViewSync->Join(frame->View()); });
}

CChildFrame* CMainFrame::ActiveChildFrame() const
{
    // The current window stays the active document window while another
    // top-level window (a dialog, a message box) has the focus.
    return qobject_cast<CChildFrame*>(m_pMdiArea->currentSubWindow());
}

CLumivexDoc* CMainFrame::ActiveDocument() const
{
    CChildFrame* frame = ActiveChildFrame();
    return frame ? frame->Document() : nullptr;
}

CLumivexView* CMainFrame::ActiveView() const
{
    CChildFrame* frame = ActiveChildFrame();
    return frame ? frame->View() : nullptr;
}

QList<CChildFrame*> CMainFrame::ChildFrames() const
{
    QList<CChildFrame*> frames;
    for (QMdiSubWindow* window : m_pMdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto* frame = qobject_cast<CChildFrame*>(window))
            frames.append(frame);
    return frames;
}

QAction* CMainFrame::Action(int id) const
{
    const auto found = m_actions.find(id);
    // Unknown ids give null, yet the callers in this file dereference the result directly. Every
    // id they use therefore has to come from the command tables or the shell commands.
    return found == m_actions.end() ? nullptr : found->second;
}

QLabel* CMainFrame::Pane(int pane) const
{
    // Valid panes are 0 to 5; any other index gives null, which SetPaneText and PaneText skip.
    return pane >= 0 && pane < 6 ? m_panes[pane] : nullptr;
}

void CMainFrame::SetPaneText(int pane, const QString& text)
{
    if (pane == 1) {
        // Pane 1's text is remembered even while no document window is active, so UpdateCommandUi
        // can show it again once one is.
        m_strTimePane = text;
        m_panes[1]->setText(ActiveChildFrame() ? m_strTimePane : QString());
    } else if (QLabel* label = Pane(pane)) {
        label->setText(text);
    }
}

QString CMainFrame::PaneText(int pane) const
{
    QLabel* label = Pane(pane);
    return label ? label->text() : QString();
}

void CMainFrame::UpdateCommandUi()
{
    CChildFrame* frame = ActiveChildFrame();
    CLumivexDoc* document = frame ? frame->Document() : nullptr;
    // hasImage drives Save As and every processing command.
    const bool hasImage = document && document->HasImage();

    // A before/after window is no document window, but it is closed and arranged like one.
    const bool anyWindow = m_pMdiArea->currentSubWindow() != nullptr;
    ShowMenuBar(anyWindow ? 129 : 128);
    Action(ids::kFileClose)->setEnabled(anyWindow);
    Action(ids::kFileSaveAs)->setEnabled(hasImage);
    Action(ids::kWindowCascade)->setEnabled(anyWindow);
    Action(ids::kWindowTile)->setEnabled(anyWindow);
    for (const CommandSpec& command : Commands())
        Action(command.id)->setEnabled(hasImage);

    // Available in any document window; it does nothing where there is no image.
    Action(ids::kHistogram)->setEnabled(frame != nullptr);
    Action(ids::kHistogram)->setChecked(document && document->m_bHistogramShown);

    CLumivexView* view = frame ? frame->View() : nullptr;
    Action(ids::kFitToWindow)->setEnabled(view != nullptr);
    Action(ids::kFitToWindow)->setChecked(view && view->m_bFitToWindow);

    UpdateZoomUi();

    Action(ids::kStatistics)->setEnabled(frame != nullptr);
    // Checked exactly while a statistics window is registered for this document.
    Action(ids::kStatistics)->setChecked(document && StatisticsDlg(document));

    // isVisibleTo(this) reflects the user's toggle even while the frame itself is hidden, where
    // isVisible would report false.
    Action(ids::kViewToolbar)->setChecked(m_pToolBar->isVisibleTo(this));
    Action(ids::kViewStatusBar)->setChecked(statusBar()->isVisibleTo(this));

    // Pane 1 is blank without an active document window and shows its text again with one.
    m_panes[1]->setText(frame ? m_strTimePane : QString());
    UpdateTitle();
}

CStatisticsDlg* CMainFrame::StatisticsDlg(const CLumivexDoc* document) const
{
    const auto found = m_statistics.find(document);
    return found == m_statistics.end() ? nullptr : found->second;
}

void CMainFrame::ToggleStatistics()
{
    CLumivexDoc* document = ActiveDocument();
    if (!document)
        return;
    if (StatisticsDlg(document)) {
        CloseStatistics(document);
        return;
    }
    // Only an image with gray pixels gets a statistics window. Otherwise the toggle does nothing
    // and the action stays unchecked.
    if (!document->HasImage() || !document->m_pImage->HasPixels())
        return;
    auto* dialog = new CStatisticsDlg(document, this);
    m_statistics[document] = dialog;
    // The window goes with its document, before anything else can read it.
    connect(document, &QObject::destroyed, this, [this, document] { CloseStatistics(document); });
    dialog->Create();
}

void CMainFrame::CloseStatistics(const CLumivexDoc* document)
{
    const auto found = m_statistics.find(document);
    if (found == m_statistics.end())
        return;
    CStatisticsDlg* dialog = found->second;
    // The entry is erased before the delete, so a lookup during the dialog's destruction finds
    // nothing. Disconnecting stops the document's destroyed signal from calling here a second
    // time.
    m_statistics.erase(found);
    disconnect(document, &QObject::destroyed, this, nullptr);
    delete dialog;
}

void CMainFrame::UpdateTitle()
{
    // "Lumivex", "Lumivex - title", or "Lumivex - [title]" while the active
    // document window is maximized. The MDI area rewrites the frame's title
    // itself when a window is maximized or restored; changeEvent puts this one back.
    const QString name = QString::fromLatin1(strings::kAppName);
    QString title = name;
    if (QMdiSubWindow* window = m_pMdiArea->currentSubWindow()) {
        auto* frame = qobject_cast<CChildFrame*>(window);
        const QString document = frame ? frame->Document()->GetTitle() : window->windowTitle();
        title += window->isMaximized() ? QStringLiteral(" - [%1]").arg(document) : QStringLiteral(" - ") + document;
    }
    // Set only on a real change: setWindowTitle raises WindowTitleChange, which leads back here
    // through changeEvent, and the comparison ends that loop.
    if (windowTitle() != title)
        setWindowTitle(title);
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // m_pToolBar stays null until OnCreate, so title changes made during construction, such as the
    // constructor's own setWindowTitle, are left alone.
    if (event->type() == QEvent::WindowTitleChange && m_pToolBar)
        UpdateTitle();
}

void CMainFrame::RebuildWindowMenu()
{
    // The separator and the entries from the last opening all belong to the group, so they are all
    // removed and deleted.
    for (QAction* action : m_pWindowList->actions()) {
        m_pWindowMenu->removeAction(action);
        delete action;
    }
    // Document windows and before/after windows, in the order they were opened.
    const QList<QMdiSubWindow*> frames = m_pMdiArea->subWindowList(QMdiArea::CreationOrder);
    if (frames.isEmpty())
        return;
    auto* separator = new QAction(m_pWindowList);
    separator->setSeparator(true);
    m_pWindowMenu->addAction(separator);
    QMdiSubWindow* active = m_pMdiArea->currentSubWindow();
    for (qsizetype i = 0; i < frames.size(); ++i) {
        QMdiSubWindow* frame = frames[i];
        auto* document = qobject_cast<CChildFrame*>(frame);
        const QString title = MenuEscaped(document ? document->Document()->GetTitle() : frame->windowTitle());
        // The first nine entries get mnemonics &1 to &9. From the tenth on, the number is plain,
        // as in "10 Photo".
        const QString text = i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(title)
                                   : QStringLiteral("%1 %2").arg(i + 1).arg(title);
        auto* action = new QAction(text, m_pWindowList);
        action->setCheckable(true);
        action->setChecked(frame == active);
        action->setStatusTip(QStringLiteral("Activate this window"));
        connect(action, &QAction::triggered, this, [this, frame] { m_pMdiArea->setActiveSubWindow(frame); });
        m_pWindowMenu->addAction(action);
    }
}

QStringList CMainFrame::WindowListTexts() const
{
    // The list is rebuilt first, so the texts reflect the current windows. The separator is
    // skipped.
    const_cast<CMainFrame*>(this)->RebuildWindowMenu();
    QStringList texts;
    for (QAction* action : m_pWindowList->actions())
        if (!action->isSeparator())
            texts.append(action->text());
    return texts;
}

void CMainFrame::TileHorizontally()
{
    QList<QMdiSubWindow*> windows;
    const QList<QMdiSubWindow*> stacked = m_pMdiArea->subWindowList(QMdiArea::StackingOrder);
    // Stacking order lists the topmost window last. Walking it backwards gives the topmost window
    // the first tile; hidden and minimized windows are left where they are.
    for (auto it = stacked.rbegin(); it != stacked.rend(); ++it)
        if ((*it)->isVisible() && !(*it)->isMinimized())
            windows.append(*it);
    const int count = static_cast<int>(windows.size());
    if (count == 0)
        return;
    const QRect area = m_pMdiArea->viewport()->rect();
    // Up to 3 windows share one column; otherwise there are floor(sqrt(count)) columns. Seven
    // windows make 2 columns of 3 and 4 rows.
    const int columns = count <= 3 ? 1 : static_cast<int>(std::sqrt(static_cast<double>(count)));
    int index = 0;
    for (int column = 0; column < columns; ++column) {
        // The last columns take the windows that do not divide evenly.
        const int rows = count / columns + (column >= columns - count % columns ? 1 : 0);
        // Integer bounds make neighbouring tiles share edges without gaps. A width of 1000 in 3
        // columns gives 0, 333, 666 and 1000.
        const int left = area.width() * column / columns;
        const int right = area.width() * (column + 1) / columns;
        for (int row = 0; row < rows && index < count; ++row, ++index) {
            const int top = area.height() * row / rows;
            const int bottom = area.height() * (row + 1) / rows;
            QMdiSubWindow* window = windows[index];
            if (window->isMaximized())
                window->showNormal();
            window->setGeometry(left, top, right - left, bottom - top);
        }
    }
}

void CMainFrame::UpdateLockIndicators()
{
    const LockKeyState state = QueryLockKeys();
    // When the state is unknown, all three panes stay blank.
    m_panes[2]->setText(state.known && state.caps ? QStringLiteral("CAP") : QString());
    m_panes[3]->setText(state.known && state.num ? QStringLiteral("NUM") : QString());
    m_panes[4]->setText(state.known && state.scroll ? QStringLiteral("SCRL") : QString());
}

bool CMainFrame::event(QEvent* event)
{
    // Prompts go to pane 0; when the pointer leaves the item or button, "Ready" returns.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        SetPaneText(0, tip.isEmpty() ? QString::fromLatin1(strings::kReady) : tip);
        return true;
    }
    if (event->type() == QEvent::Close) {
        // Closing the program closes every document; none ever asks to be saved.
        m_pMdiArea->closeAllSubWindows();
    }
    return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        // Swallowing the event suppresses the tooltip for the flagged toolbar buttons.
        if (watched->property("lumivexNoToolTip").toBool())
            return true;
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock)
            QTimer::singleShot(0, this, &CMainFrame::UpdateLockIndicators);
        break;
    }
    case QEvent::ApplicationActivate:
        // On returning to the program the lock keys may have changed elsewhere, so the panes are
        // refreshed.
        QTimer::singleShot(0, this, &CMainFrame::UpdateLockIndicators);
        break;
    default:
        break;
    }
    // Events other than the suppressed tooltips always continue to the base filter.
    return QMainWindow::eventFilter(watched, event);
}

// Zoom, synchronized windows and the before/after window.

void CMainFrame::CreateZoomActions()
{
    // Zoom In answers to either of its two sequences. Like the file shortcuts, these are added to
    // the frame so they work in any window of it.
    const std::pair<int, QList<QKeySequence>> keys[] = {
        {ids::kZoomIn, {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
        {ids::kZoomOut, {QKeySequence(Qt::CTRL | Qt::Key_Minus)}},
        {ids::kActualSize, {QKeySequence(Qt::CTRL | Qt::Key_0)}},
    };
    for (const auto& [id, sequences] : keys) {
        m_actions[id]->setShortcuts(sequences);
        m_actions[id]->setShortcutContext(Qt::WindowShortcut);
        addAction(m_actions[id]);
    }
    Action(ids::kSynchronizeViews)->setCheckable(true);

    // Runs a zoom command on whichever zoom area is active, document view or before/after view,
    // then refreshes the controls.
    const auto onZoomArea = [this](int id, void (CZoomArea::*command)()) {
        connect(Action(id), &QAction::triggered, this, [this, command] {
            if (CZoomArea* area = ActiveZoomArea())
                (area->*command)();
            UpdateCommandUi();
        });
    };
    onZoomArea(ids::kZoomIn, &CZoomArea::ZoomIn);
    onZoomArea(ids::kZoomOut, &CZoomArea::ZoomOut);
    onZoomArea(ids::kActualSize, &CZoomArea::ActualSize);
    onZoomArea(ids::kZoomToWindow, &CZoomArea::ZoomToWindow);
    connect(Action(ids::kSynchronizeViews), &QAction::triggered, this, [this](bool on) {
        // The active area is handed over along with the new state.
        m_pViewSync->SetOn(on, ActiveZoomArea());
        UpdateCommandUi();
    });
    connect(Action(ids::kCompareWithSource), &QAction::triggered, this, [this] {
        OnCompareWithSource();
        UpdateCommandUi();
    });
}

void CMainFrame::AddZoomArea(QMdiSubWindow* window, CZoomArea* area)
{
    m_pViewSync->Attach(area);
    connect(area, &CZoomArea::ZoomChanged, this, [this, window] {
        // A zoom change in a window that isn't current, for example one moved by synchronization,
        // leaves the controls alone.
        if (m_pMdiArea->currentSubWindow() == window)
            UpdateCommandUi();
    });
}

CZoomArea* CMainFrame::ActiveZoomArea() const
{
    QMdiSubWindow* window = m_pMdiArea->currentSubWindow();
    if (auto* frame = qobject_cast<CChildFrame*>(window))
        return frame->View();
    if (auto* compare = qobject_cast<CCompareFrame*>(window))
        return compare->View();
    return nullptr;
}

void CMainFrame::UpdateZoomUi()
{
    CZoomArea* area = ActiveZoomArea();
    // picture requires a non-empty picture size. zoomed is false for a stretched view, where the
    // ladder limits do not apply.
    const bool picture = area && !area->PictureSize().isEmpty();
    const bool zoomed = picture && area->ShowsZoom();
    const ZoomFactor z = area ? area->Zoom() : ZoomFactor{};
    const std::span<const ZoomFactor> ladder = zoom::Ladder();
    // A stretched view can always leave by zooming.
    Action(ids::kZoomIn)->setEnabled(picture && (!zoomed || z < ladder.back()));
    Action(ids::kZoomOut)->setEnabled(picture && (!zoomed || ladder.front() < z));
    Action(ids::kActualSize)->setEnabled(picture);
    Action(ids::kZoomToWindow)->setEnabled(picture);
    Action(ids::kSynchronizeViews)->setEnabled(m_pMdiArea->currentSubWindow() != nullptr);
    Action(ids::kSynchronizeViews)->setChecked(m_pViewSync->IsOn());
    Action(ids::kCompareWithSource)->setEnabled(ComparableSource() != nullptr);
    // The pane is blank without a picture, shows the fit text for a stretched view, and otherwise
    // shows the zoom's own text.
    m_panes[5]->setText(!picture ? QString() : zoomed ? z.Text() : QString::fromLatin1(strings::kZoomPaneFit));
}

CLumivexDoc* CMainFrame::ComparableSource() const
{
    CLumivexDoc* result = ActiveDocument();
    CLumivexDoc* source = result ? result->SourceDocument() : nullptr;
    // Comparable only when both documents have gray pixels and, below, the same width and height.
    if (!source || !source->m_pImage || !result->m_pImage || !source->m_pImage->HasPixels() || !result->m_pImage->HasPixels())
        return nullptr;
    const CDibImage& a = *source->m_pImage;
    const CDibImage& b = *result->m_pImage;
    return a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight ? source : nullptr;
}

CCompareFrame* CMainFrame::OnCompareWithSource()
{
    CLumivexDoc* source = ComparableSource();
    CChildFrame* resultFrame = ActiveChildFrame();
    CChildFrame* sourceFrame = nullptr;
    // Scans every document window; the last one showing the source document wins.
    for (CChildFrame* frame : ChildFrames())
        if (frame->Document() == source)
            sourceFrame = frame;
    if (!source || !resultFrame || !sourceFrame)
        return nullptr;
    // The before/after window gets the source and result documents with their top-down pictures.
    auto* compare = new CCompareFrame(source, sourceFrame->View()->UprightPicture(), resultFrame->Document(),
                                      resultFrame->View()->UprightPicture());
    m_pMdiArea->addSubWindow(compare);
    // It opens over the result window, at the same place and size.
    compare->setGeometry(resultFrame->geometry());
    connect(compare, &QMdiSubWindow::windowStateChanged, this, &CMainFrame::UpdateCommandUi);
    connect(compare, &QObject::destroyed, this, &CMainFrame::UpdateCommandUi, Qt::QueuedConnection);
    AddZoomArea(compare, compare->View());
    compare->show();
    // The pictures start where the result's window shows them.
    CLumivexView* view = resultFrame->View();
    // Following the result's zoom and scroll only makes sense when that view is not stretched. A
    // stretched result leaves the before/after view at its own start.
    if (view->ShowsZoom())
        compare->View()->Follow(view->Zoom(), view->GetScrollPosition());
    // The divider is centred after Follow, so it lands mid-way in the final view.
    compare->View()->CentreDivider();
    m_pMdiArea->setActiveSubWindow(compare);
    compare->View()->setFocus();
    return compare;
}
