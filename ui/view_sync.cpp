/*
 * Keeps zoom windows of one picture size at a common zoom and scroll place. Each attached window's
 * ViewMoved signal feeds Spread while synchronization is on, and Join brings a newly filled window
 * into line with its group.
 */
#include "ui/view_sync.h"

void CViewSync::Attach(CZoomArea* area)
{
    // Destroyed windows leave null QPointers behind; they are dropped here, so the list does not
    // grow with closed windows.
    m_areas.removeAll(nullptr);
    m_areas.append(area);
    connect(area, &CZoomArea::ViewMoved, this, [this](CZoomArea* moved) {
        if (m_bOn)
            Spread(moved);
    });
}

void CViewSync::SetOn(bool on, CZoomArea* leader)
{
    m_bOn = on;
    if (m_bOn && leader)
        Spread(leader);
}

void CViewSync::Spread(CZoomArea* leader)
{
    // m_bSpreading stops a follower's own move from starting a second spread while this one runs.
    if (m_bSpreading || !leader || !leader->ShowsZoom())
        return;
    m_bSpreading = true;
    m_pLastLeader = leader;
    const QSize size = leader->PictureSize();
    for (const QPointer<CZoomArea>& area : m_areas)
        if (area && area != leader && area->ShowsZoom() && area->PictureSize() == size)
            area->Follow(leader->Zoom(), leader->GetScrollPosition());
    m_bSpreading = false;
}

void CViewSync::Join(CZoomArea* area)
{
    if (!m_bOn || !area || !area->ShowsZoom())
        return;
    const QSize size = area->PictureSize();
    const auto leads = [&](const CZoomArea* other) {
        return other && other != area && other->ShowsZoom() && other->PictureSize() == size;
    };
    // The window that moved last wins when it matches; otherwise the first matching window in
    // attach order leads.
    CZoomArea* leader = leads(m_pLastLeader) ? m_pLastLeader.data() : nullptr;
    for (const QPointer<CZoomArea>& other : m_areas)
        if (!leader && leads(other))
            leader = other;
    if (leader)
        area->Follow(leader->Zoom(), leader->GetScrollPosition());
}
