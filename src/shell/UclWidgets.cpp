// UCL: widget helpers.
#include "UCL.h"

#include <QFrame>
#include <QWidget>

#include <algorithm>

namespace hb::UCL {

namespace {

// A bevel is a plain separator line.
bool isBevel(const QWidget* w)
{
    // The exact class is compared, so QFrame subclasses such as QLabel, which can also have a line
    // shape, never count as bevels.
    const auto* frame = qobject_cast<const QFrame*>(w);
    return frame && frame->metaObject() == &QFrame::staticMetaObject &&
           (frame->frameShape() == QFrame::VLine || frame->frameShape() == QFrame::HLine);
}

} // namespace

void tidyPanel(QWidget* panel, bool widen, int margin)
{
    if (!panel)
        return;
    QList<QWidget*> children = panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Top-level children and hidden ones take no space, and that includes bevels hidden by an
    // earlier call.
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](const QWidget* w) { return w->isWindow() || w->isHidden(); }),
                   children.end());
    // Sorted by current x, and stable so widgets at the same x keep their child order. Example
    // with widths 20, bevel 2, bevel 2 and 30: positions 4, 25, hidden, 28, and left ends at 59.
    std::stable_sort(children.begin(), children.end(),
                     [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    int left = 4;
    bool previousBevel = false;
    for (QWidget* w : children) {
        const bool bevel = isBevel(w);
        if (bevel && previousBevel) {
            w->hide();
            continue;
        }
        w->move(left, w->y());
        left += w->width() + 1;
        previousBevel = bevel;
    }
    // The width is the final left value, which already includes a 1-pixel gap, plus margin: 59 +
    // margin in the example above.
    if (widen)
        panel->resize(left + margin, panel->height());
}

} // namespace hb::UCL
