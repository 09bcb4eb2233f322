// CViewSync: View > Synchronize Views.
//
// While on, a zoom or scroll in any window is taken by every other window
// whose picture has the same size, so that a result and its source stay
// aligned; windows of other sizes, without a picture, or stretched over their
// window are left alone. Followers take the change silently, so a change
// never comes back to the window it started from. A window whose picture
// arrives while it is on (a new result) joins the place of its size's group.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include "ui/zoom_area.h"

class CViewSync : public QObject {
    Q_OBJECT
public:
    explicit CViewSync(QObject* parent = nullptr) : QObject(parent) {}

    // A window that leads and follows while synchronization is on.
    void Attach(CZoomArea* area);
    bool IsOn() const { return m_bOn; }
    // Turning it on brings the windows of leader's size to leader's zoom and place.
    void SetOn(bool on, CZoomArea* leader);
    // Every other window of leader's picture size takes leader's zoom and scroll position.
    void Spread(CZoomArea* leader);
    // While on, area takes the zoom and place of the window of its size that
    // moved last (or of any window of its size).
    void Join(CZoomArea* area);

private:
    QList<QPointer<CZoomArea>> m_areas;
    QPointer<CZoomArea> m_pLastLeader;
    bool m_bOn = false;
    bool m_bSpreading = false;
};
