#include "general/views/VideoListView.h"

void VideoListView::updateFrame()
{
    const auto rows = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Each row is followed by one gap; nothing stands above the first row.
    qreal y = 0;
    for (QWidget *row : rows) {
        row->move(row->x(), qRound(y));
        y += row->height() + m_spaceBetween;
    }
    resize(width(), rows.isEmpty() ? 0 : qRound(y));
}
