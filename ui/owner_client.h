// Where the windows that belong to the main window are placed from.
#pragma once

#include <QPoint>

class QWidget;

// The screen position of the top-left corner of owner's client area, which
// begins below its menu bar while one is shown; (0, 0) without an owner.
// Template positions of owned windows are counted from here.
QPoint OwnerClientOrigin(const QWidget* owner);
