#include "ui/message_box.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include "core/messages.h"
#include "ui/string_table.h"

namespace {

// Keys a quick user types right after the key that closes a box. The window
// system addresses them to the box until its window is gone and the window
// underneath has the keyboard again; Qt would hand them to the hidden box and
// they would be lost (a user correcting a refused value in a parameter
// dialog, "Return Ctrl+A 5 Return" in one burst, lost the last three about
// once in ten). They are posted here and replayed, in order, to the focus
// widget of the window underneath once the code that showed the box has
// returned, so they land where that code has put the focus (the refused
// field, its text selected).
class CTypeAheadKeeper : public QObject {
public:
    CTypeAheadKeeper(QWidget* box, QWidget* underneath) : QObject(underneath), m_pBox(box), m_pUnderneath(underneath)
    {
        qApp->installEventFilter(this);
    }
    ~CTypeAheadKeeper() override
    {
        qApp->removeEventFilter(this);
        delete m_pBox.data();
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Once the window underneath is active again the window system sends it the keys itself.
        if (object == m_pUnderneath && event->type() == QEvent::WindowActivate) {
            deleteLater();
            return false;
        }
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
                         event->type() == QEvent::ShortcutOverride;
        auto* widget = qobject_cast<QWidget*>(object);
        if (!key || !widget || !m_pBox || m_pBox->isVisible() || widget->window() != m_pBox)
            return false;
        if (event->type() != QEvent::ShortcutOverride)
            QCoreApplication::postEvent(this, static_cast<QKeyEvent*>(event)->clone());
        return true;
    }
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return QObject::event(event);
        QWidget* target = m_pUnderneath ? m_pUnderneath->focusWidget() : nullptr;
        if (!target)
            target = m_pUnderneath;
        if (target && target->isVisible()) {
            // A shortcut key (Ctrl+A) is offered as an override first, as a real key press is.
            if (event->type() == QEvent::KeyPress) {
                const auto* key = static_cast<QKeyEvent*>(event);
                QKeyEvent offer(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                                key->count());
                QCoreApplication::sendEvent(target, &offer);
            }
            QCoreApplication::sendEvent(target, event);
        }
        return true;
    }

private:
    QPointer<QWidget> m_pBox;
    QPointer<QWidget> m_pUnderneath;
};

// A box that hands the keyboard back to the window underneath before its own
// window goes away, so that no key falls into the gap between the two.
class CWarningBox : public QMessageBox {
public:
    CWarningBox(const QString& text, QWidget* parent)
        : QMessageBox(QMessageBox::Warning, QString::fromLatin1(strings::kAppName), text, QMessageBox::Ok, parent)
    {
    }
    void done(int result) override
    {
        if (parentWidget())
            parentWidget()->window()->activateWindow();
        QMessageBox::done(result);
    }
};

void ShowOnThisThread(const QString& text)
{
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    auto* box = new CWarningBox(text, parent);
    // The box outlives exec() until the window underneath has the keyboard back (see above).
    if (parent)
        new CTypeAheadKeeper(box, parent);
    // The box is answered with the ordinary pointer, even in the middle of a wait cursor.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    box->exec();
    QApplication::restoreOverrideCursor();
    if (!parent)
        delete box;
}

}  // namespace

void ShowMessageBox(const QString& text)
{
    if (!qApp)
        return;
    if (QThread::currentThread() == qApp->thread())
        ShowOnThisThread(text);
    else
        QMetaObject::invokeMethod(
            qApp, [text] { ShowOnThisThread(text); }, Qt::BlockingQueuedConnection);
}

void InstallMessageBoxHandler()
{
    SetMessageHandler([](const std::string& text) { ShowMessageBox(QString::fromStdString(text)); });
}
