/*
 * Builds one tool button for each Button value from a static table, sends every click to run, and
 * re-evaluates which buttons are enabled on each dataChanged signal of the data source. run moves
 * the dataset's cursor or changes its editing state, shows server errors in a dialog, and then
 * emits dataChanged through the source so the buttons and any bound controls re-read the dataset.
 * Refresh calls the handler the owner set, or else re-opens the dataset and returns to the same
 * row position.
 */
#include "DbNavigator.h"

#include "DataSource.h"

#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"
#include "shell/DialogService.h"
#include "shell/UCL.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace hb {

namespace {

struct ButtonInfo
{
    const char* name;
    const char* accessibleName;
    const char* hint;
    QStyle::StandardPixmap icon;
    const char* text;
};

// Indexed by the Button enum, so the rows must stay in enum order; the text column is used only
// when the style has no icon.
constexpr ButtonInfo kButtons[DbNavigator::ButtonCount] = {
    {"nbFirst", "First record", "Move to first record", QStyle::SP_MediaSkipBackward, "|<"},
    {"nbPrior", "Prior record", "Move to prior record", QStyle::SP_MediaSeekBackward, "<"},
    {"nbNext", "Next record", "Move to next record", QStyle::SP_MediaSeekForward, ">"},
    {"nbLast", "Last record", "Move to last record", QStyle::SP_MediaSkipForward, ">|"},
    {"nbInsert", "Insert record", "Insert new record", QStyle::SP_FileDialogNewFolder, "+"},
    {"nbDelete", "Delete record", "Delete current record", QStyle::SP_TrashIcon, "-"},
    {"nbPost", "Post record", "Post changes of current record", QStyle::SP_DialogApplyButton, "Post"},
    {"nbCancel", "Cancel changes", "Cancel changes made to current record", QStyle::SP_DialogCancelButton, "Cancel"},
    {"nbRefresh", "Refresh rows", "Refresh the contents of the dataset", QStyle::SP_BrowserReload, "Refresh"},
};

} // namespace

// b must be below ButtonCount, because the table is indexed directly.
QString DbNavigator::hint(Button b)
{
    return QString::fromLatin1(kButtons[b].hint);
}

DbNavigator::DbNavigator(DataSource* source, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dbNavigator"));
    setAccessibleName(tr("Record navigator"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = new QToolButton(this);
        const ButtonInfo& info = kButtons[i];
        b->setObjectName(QString::fromLatin1(info.name));
        b->setToolTip(tr(info.hint));
        b->setAccessibleName(tr(info.accessibleName));
        b->setAccessibleDescription(tr(info.hint));
        const QIcon icon = style()->standardIcon(info.icon);
        // A style that has no standard icon for the button gets the short text instead, so no
        // button is blank.
        if (icon.isNull())
            b->setText(QString::fromLatin1(info.text));
        else
            b->setIcon(icon);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::TabFocus);
        layout->addWidget(b);
        m_buttons[i] = b;
        connect(b, &QToolButton::clicked, this, [this, i] { run(Button(i)); });
    }
    // Called last so that updateButtons finds every button already created.
    setDataSource(source);
}

void DbNavigator::setDataSource(DataSource* source)
{
    // The old source's signal is disconnected first, so it no longer refreshes this navigator.
    disconnect(m_conn);
    m_source = source;
    if (source)
        m_conn = connect(source, &DataSource::dataChanged, this, &DbNavigator::updateButtons);
    updateButtons();
}

void DbNavigator::updateButtons()
{
    ClientDataset* ds = m_source ? m_source->dataset() : nullptr;
    const bool active = ds && ds->isActive();
    const bool editing =
        active && (ds->state() == ClientDataset::State::Edit || ds->state() == ClientDataset::State::Insert);
    const bool browse = active && !editing;
    const int rows = active ? ds->recordCount() : 0;
    const int cur = active ? ds->recNo() : -1;
    // Insert and Delete also need the dataset to name an update table to write to.
    const bool canModify = active && !m_source->readOnly() && !ds->updateTable().isEmpty();
    // Example: with 3 rows, cur 0 disables First and Prior and enables Next and Last, and cur 2
    // does the reverse; all four need browse state, so they are off while a row is edited or
    // inserted.
    m_buttons[First]->setEnabled(browse && rows > 0 && cur > 0);
    m_buttons[Prior]->setEnabled(browse && rows > 0 && cur > 0);
    m_buttons[Next]->setEnabled(browse && rows > 0 && cur < rows - 1);
    m_buttons[Last]->setEnabled(browse && rows > 0 && cur < rows - 1);
    m_buttons[Insert]->setEnabled(canModify);
    m_buttons[Delete]->setEnabled(canModify && rows > 0);
    m_buttons[Post]->setEnabled(editing);
    m_buttons[Cancel]->setEnabled(editing);
    m_buttons[Refresh]->setEnabled(active);
}

void DbNavigator::run(Button b)
{
    ClientDataset* ds = m_source ? m_source->dataset() : nullptr;
    if (!ds)
        return;
    // Refresh is handled apart: any std::exception is only logged, and the buttons are updated
    // directly.
    if (b == Refresh) {
        try {
            m_refresh ? m_refresh() : defaultRefresh();
        } catch (const std::exception& e) {
            UCL::debugLog(QStringLiteral("Refresh failed:"), QString::fromUtf8(e.what()));
        }
        updateButtons();
        return;
    }
    try {
        switch (b) {
        case First:
            ds->first();
            break;
        case Prior:
            ds->prior();
            break;
        case Next:
            ds->next();
            break;
        case Last:
            ds->last();
            break;
        case Insert:
            ds->insert();
            break;
        // Confirmation is asked only when it is on; a negative answer keeps the row.
        case Delete:
            if (!m_confirmDelete || DialogService::question(tr("Delete record?"), {}, window()))
                ds->deleteRecord();
            break;
        case Post:
            ds->post();
            break;
        case Cancel:
            ds->cancel();
            break;
        default:
            break;
        }
    } catch (const HbError& e) {
        DialogService::error(e.message(), {}, window());
    }
    // Runs after success and after a shown error alike; through the connection made in
    // setDataSource this also calls updateButtons.
    m_source->notifyDataChanged();
}

void DbNavigator::defaultRefresh()
{
    ClientDataset* ds = m_source->dataset();
    if (!ds->isActive())
        return;
    // Row bookmarks do not outlive a re-query: the row at the same position stands in for them.
    const int position = ds->recNo();
    UCL::reopenDataset(ds);
    if (position > 0 && ds->recordCount() > 0)
        ds->setRecNo(qMin(position, ds->recordCount() - 1));
}

} // namespace hb
