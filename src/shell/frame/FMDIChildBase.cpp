/*
 * Default behaviour for every job view. Construction makes the view delete itself when closed. The
 * grid highlight rules and the view title are kept here. Each hook does nothing or returns an
 * empty or false answer, and closing is always accepted, so a view overrides only what it needs.
 */
#include "FMDIChildBase.h"

#include <QCloseEvent>

namespace hb {

TfrmMDIChildBase::TfrmMDIChildBase(QWidget* parent) : QWidget(parent)
{
    // Closing a job view destroys it; the main window removes its MDI frame with it.
    setAttribute(Qt::WA_DeleteOnClose);
}

TfrmMDIChildBase::~TfrmMDIChildBase() = default;

void TfrmMDIChildBase::AddGridHighlight(const QString& fieldName, const QVariant& value, quint8 kind, quint32 color,
                                        quint32 selectedColor, quint32 fontColor, quint32 selectedFontColor)
{
    m_gridHighlights.append(
        TksGridHighLight(fieldName, value, kind, color, selectedColor, fontColor, selectedFontColor));
}

bool TfrmMDIChildBase::RemoveGridHighlight(int index)
{
    // An index outside the list leaves the list untouched and returns false.
    if (index < 0 || index >= m_gridHighlights.size())
        return false;
    m_gridHighlights.removeAt(index);
    return true;
}

void TfrmMDIChildBase::setViewTitle(const QString& title)
{
    // Setting the same title emits nothing, so listeners hear only real changes.
    if (title == m_viewTitle)
        return;
    m_viewTitle = title;
    emit viewTitleChanged(title);
}

void TfrmMDIChildBase::BeforeDeleteRecord(const QString&) {}

QString TfrmMDIChildBase::GetRecordKindName() const
{
    return {};
}

bool TfrmMDIChildBase::applyKeySubFilter(qint64)
{
    return false;
}

bool TfrmMDIChildBase::acceptsFileDrops() const
{
    return false;
}

void TfrmMDIChildBase::filesDropped(const QStringList&) {}

void TfrmMDIChildBase::activateView() {}

void TfrmMDIChildBase::deactivateView() {}

void TfrmMDIChildBase::closeEvent(QCloseEvent* event)
{
    // The close is always accepted here; a view that must stay open overrides this.
    event->accept();
}

} // namespace hb
