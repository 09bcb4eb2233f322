// Shared pieces of the widget tests: scripted file dialogs, a running
// workbench with captured messages and settings in a temporary folder, and
// small image helpers.
#pragma once

#include <functional>
#include <memory>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "core/messages.h"
#include "document/file_dialogs.h"
#include "document/lumivex_doc.h"
#include "document/param_dialog.h"
#include "tests/support/test_images.h"
#include "ui/child_frame.h"
#include "ui/lumivex_app.h"
#include "ui/lumivex_view.h"
#include "ui/main_frame.h"

// File dialogs that answer from lists and remember what they were asked.
class CScriptedFileDialogs : public CFileDialogs {
public:
    QStringList openAnswers;
    QStringList saveAnswers;
    QStringList saveFilterAnswers;  // the filter each Save As ends with; none: the first offered
    QList<bool> replaceAnswers;

    QStringList openFilters;
    QStringList proposedNames;
    QStringList saveFilters;  // the filters offered by the last Save As
    QStringList replaceQuestions;

    QString GetOpenFileName(QWidget*, const QStringList& filters) override
    {
        openFilters = filters;
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
    QString GetSaveFileName(QWidget*, const QString& proposedName, const QStringList& filters,
                            QString* selectedFilter) override
    {
        proposedNames.append(proposedName);
        saveFilters = filters;
        const QString filter = saveFilterAnswers.isEmpty() ? filters.value(0) : saveFilterAnswers.takeFirst();
        if (selectedFilter)
            *selectedFilter = filter;
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    bool ConfirmReplace(QWidget*, const QString& path) override
    {
        replaceQuestions.append(path);
        return replaceAnswers.isEmpty() ? false : replaceAnswers.takeFirst();
    }
};

inline QString TestData(const char* relative)
{
    return QString::fromStdString(testing_support::DataPath(relative));
}

// The workbench as the program starts it, with no dialog or message box that waits for a user.
class CWorkbench {
public:
    CWorkbench()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        m_bStarted = app.InitInstance();
        SetFileDialogs(&dialogs);
        capture = std::make_unique<CMessageCapture>();
    }
    ~CWorkbench()
    {
        capture.reset();
        SetMessageHandler({});
        SetFileDialogs(nullptr);
        SetParamDialogRunner({});
    }

    bool Started() const { return m_bStarted; }
    CMainFrame& Frame() { return *app.MainFrame(); }
    QStringList Messages() const
    {
        QStringList texts;
        for (const std::string& text : capture->Messages())
            texts.append(QString::fromStdString(text));
        return texts;
    }
    // Closed windows are deleted later; tests want them gone now, with the
    // windows that close when they go.
    static void FlushDeletes()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A new document window holding image, as a command result would be.
    CLumivexDoc* NewDocumentWith(std::unique_ptr<CDibImage> image)
    {
        CLumivexDoc* document = app.CreateNewDocument();
        document->AttachImage(std::move(image));
        document->UpdateAllViews();
        document->ShowElapsedTime();
        return document;
    }

private:
    QTemporaryDir m_settingsDir;
    bool m_bStarted = false;

public:
    CLumivexApp app;
    CScriptedFileDialogs dialogs;
    std::unique_ptr<CMessageCapture> capture;
};

// Calls answer(window) once, from inside the window's own event loop, for the
// next modal window of type T to be shown, after it has become the active
// window. The window is found by its Show event rather than by a timer that
// fires "soon": a timer may fire before the window exists or before it holds
// the keyboard, and keys sent then land in the window underneath.
template <typename T>
void WhenModalShown(std::function<void(T*)> answer)
{
    class CShowWatcher : public QObject {
    public:
        explicit CShowWatcher(std::function<void(T*)> answer) : m_answer(std::move(answer)) { qApp->installEventFilter(this); }
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() != QEvent::Show || !m_answer)
                return false;
            T* window = qobject_cast<T*>(object);
            if (!window || !window->isWindow() || !window->isModal())
                return false;
            qApp->removeEventFilter(this);
            // Queued: the call runs once the window's modal loop is serving events.
            QMetaObject::invokeMethod(
                window,
                [target = QPointer<T>(window), answer = std::move(m_answer)] {
                    // Keys go to explicit widgets below, so a platform that never
                    // activates the window still gets its answer rather than a hang.
                    if (target && !QTest::qWaitForWindowActive(target))
                        qWarning("the modal window did not become active");
                    if (target)
                        answer(target);
                },
                Qt::QueuedConnection);
            deleteLater();
            return false;
        }

    private:
        std::function<void(T*)> m_answer;
    };
    new CShowWatcher(std::move(answer));
}

// A width x height image whose level at column x, top-down row y is level(x, y).
inline std::unique_ptr<CDibImage> MakePicture(int width, int height, const std::function<int(int, int)>& level)
{
    auto image = std::make_unique<CDibImage>();
    image->CreateGray(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->m_pBits[static_cast<std::size_t>(height - 1 - y) * width + x] = static_cast<std::uint8_t>(level(x, y));
    return image;
}

// The level that the picture shows at column x, top-down row y.
inline int LevelOnScreen(const CDibImage& image, int x, int y)
{
    return image.GetPixel(x, image.m_nHeight - 1 - y);
}

inline CChildFrame* FrameOf(CWorkbench& bench, CLumivexDoc* document)
{
    for (CChildFrame* frame : bench.Frame().ChildFrames())
        if (frame->Document() == document)
            return frame;
    return nullptr;
}

// What a view's client area shows, as 32-bit colour.
inline QImage ShownIn(QAbstractScrollArea* area)
{
    return area->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Sizes window so that the client area of its view is exactly size.
inline void SetClientSize(QWidget* window, QAbstractScrollArea* view, const QSize& size)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QSize now = view->viewport()->size();
        window->resize(window->size() + (size - now));
        QCoreApplication::processEvents();
    }
}

inline void SetClientSize(CChildFrame* frame, const QSize& size)
{
    SetClientSize(frame, frame->View(), size);
}

inline void MoveMouse(QAbstractScrollArea* view, const QPoint& point, Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(point), view->viewport()->mapToGlobal(QPointF(point)), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
}
