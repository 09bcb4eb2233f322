/*
 * Finds the screen point where an owner's client area begins, below any shown menu bar.
 */
#include "ui/owner_client.h"

#include <QMainWindow>

QPoint OwnerClientOrigin(const QWidget* owner)
{
    if (!owner)
        return {};
    QPoint origin = owner->mapToGlobal(QPoint(0, 0));
    // A hidden menu bar takes no room, so the origin stays at the owner's top.
    if (auto* frame = qobject_cast<const QMainWindow*>(owner))
        if (const QWidget* menu = frame->menuWidget(); menu && !menu->isHidden())
            origin.ry() += menu->height();
    return origin;
}
