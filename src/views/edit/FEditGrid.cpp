/*
 * Shows one master dataset in a read-only grid, with a filter box, a record navigator and an
 * optional print button above it and an edit panel for bound controls below. Execute sets the
 * parent id parameter, re-queries, applies the first filter and runs the dialog modally; OK posts
 * a pending edit and Cancel drops it. The grid's current row and the dataset's cursor follow each
 * other through gridRowChanged and syncGridToDataset, with m_syncing stopping each from echoing
 * the other. Clicking a column title changes the custom sort, which requery re-applies after every
 * re-open.
 */
#include "FEditGrid.h"

#include "DataSource.h"
#include "DbNavigator.h"
#include "FEditBase.h"

#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/DatasetModel.h"
#include "platform/middleware/HbError.h"
#include "session/DMainBASE.h"
#include "shell/DialogService.h"
#include "shell/UCL.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace hb {

namespace {

// Shows the busy cursor for its lifetime; override cursors stack, so nesting (ApplyFilter calling
// requery) restores them in order.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

TfrmEditGrid::TfrmEditGrid(TdmMainBASE* session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("frmEditGrid"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    // Both datasets share the session's socket; without a session they have none.
    ClientSocket* socket = session ? session->socket() : nullptr;
    adsMaster = new ClientDataset(socket, this);
    adsMaster->setObjectName(QStringLiteral("adsMaster"));
    adsTemp = new ClientDataset(socket, this);
    adsTemp->setObjectName(QStringLiteral("adsTemp"));
    dsMaster = new DataSource(adsMaster, this);
    dsMaster->setObjectName(QStringLiteral("dsMaster"));

    // Top panel: print, filter, navigator.
    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(4, 4, 4, 4);
    btnPrintGrid = new QToolButton(pnlTop);
    btnPrintGrid->setObjectName(QStringLiteral("btnPrintGrid"));
    btnPrintGrid->setText(tr("Print"));
    btnPrintGrid->setToolTip(tr("Print the grid"));
    btnPrintGrid->setAccessibleName(tr("Print"));
    btnPrintGrid->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    btnPrintGrid->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Hidden until setPrintHandler gives it something to call.
    btnPrintGrid->hide();
    connect(btnPrintGrid, &QToolButton::clicked, this, [this] {
        if (m_print)
            m_print(this);
    });
    auto* filterLabel = new QLabel(tr("&Filter:"), pnlTop);
    cmbFilter = new QComboBox(pnlTop);
    cmbFilter->setObjectName(QStringLiteral("cmbFilter"));
    cmbFilter->setAccessibleName(tr("Filter"));
    cmbFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cmbFilter->setMinimumContentsLength(12);
    filterLabel->setBuddy(cmbFilter);
    // A server error raised while re-querying for the chosen filter is shown here instead of
    // leaving the signal handler.
    connect(cmbFilter, &QComboBox::activated, this, [this](int index) {
        try {
            ApplyFilter(index);
        } catch (const HbError& e) {
            DialogService::error(e.message(), windowTitle(), this);
        }
    });
    dbNavigator = new DbNavigator(dsMaster, pnlTop);
    // The navigator's refresh goes through requery, so the custom sort is re-applied before the
    // cursor returns to the same row position.
    dbNavigator->setRefreshHandler([this] { navigatorRefresh(); });
    top->addWidget(btnPrintGrid);
    top->addWidget(filterLabel);
    top->addWidget(cmbFilter);
    top->addWidget(dbNavigator);
    top->addStretch(1);

    // The rows and the sliding edit panel below them.
    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(true);
    Grid = new QTableView(splitter);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setAccessibleName(tr("Rows"));
    gridModel = new DatasetModel(adsMaster, this);
    Grid->setModel(gridModel);
    // Rows are not edited in the grid; editing goes through controls in pnlEdit bound to dsMaster.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->horizontalHeader()->setSectionsClickable(true);
    Grid->horizontalHeader()->setSortIndicatorShown(false);
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 6);
    // Only the title background is supplied: a column whose key customSortTitleColor gives a
    // colour for is tinted, the others keep the default.
    gridModel->setHeaderRoleFunction([this](int section, int role) -> QVariant {
        if (role != Qt::BackgroundRole || !adsMaster || section >= adsMaster->fieldCount())
            return {};
        const auto color = customSortTitleColor(
            m_sortFields, customSortKey(Grid->objectName(), adsMaster->columns().at(section).name));
        return color ? QVariant(*color) : QVariant();
    });
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Whether Ctrl was held during the click is passed on to the sort.
        TitleClicked(section, QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
    });
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { gridRowChanged(current.row()); });
    // After a model reset or a cursor move in the dataset, the grid's selection moves to the
    // dataset's current row.
    connect(gridModel, &QAbstractItemModel::modelReset, this, &TfrmEditGrid::syncGridToDataset);
    connect(adsMaster, &ClientDataset::currentChanged, this, &TfrmEditGrid::syncGridToDataset);
    pnlEdit = new QWidget(splitter);
    pnlEdit->setObjectName(QStringLiteral("pnlEdit"));
    splitter->addWidget(Grid);
    splitter->addWidget(pnlEdit);
    // Extra height goes to the grid; the edit panel keeps its size and can be collapsed.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);

    // Bottom panel: "Ok" at the right.
    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(TfrmEditBase::kButtonGap, TfrmEditBase::kButtonGap, TfrmEditBase::kButtonGap,
                               TfrmEditBase::kButtonGap);
    bottom->addStretch(1);
    btnOk = new QPushButton(tr("Ok"), pnlBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    bottom->addWidget(btnOk);
    connect(btnOk, &QPushButton::clicked, this, &TfrmEditGrid::okPressed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTop);
    layout->addWidget(splitter, 1);
    layout->addWidget(pnlBottom);

    actRefreshGrid = new QAction(tr("Refresh"), this);
    actRefreshGrid->setObjectName(QStringLiteral("actRefreshGrid"));
    // F5 works anywhere in this window.
    actRefreshGrid->setShortcut(QKeySequence(Qt::Key_F5));
    actRefreshGrid->setShortcutContext(Qt::WindowShortcut);
    addAction(actRefreshGrid);
    connect(actRefreshGrid, &QAction::triggered, this, [this] {
        try {
            RefreshGrid();
        } catch (const HbError& e) {
            DialogService::error(e.message(), windowTitle(), this);
        }
    });

    setTabOrder(cmbFilter, dbNavigator);
    setTabOrder(dbNavigator, Grid);
    setTabOrder(Grid, pnlEdit);
    setTabOrder(pnlEdit, btnOk);
    resize(640, 480);
}

TfrmEditGrid::~TfrmEditGrid()
{
    // The children die after this body: nothing they signal may reach the half-destroyed dialog, and
    // the grid and the controls let go of the rows first.
    for (QObject* sender : std::initializer_list<QObject*>{adsMaster, gridModel, Grid->selectionModel(), cmbFilter})
        if (sender)
            disconnect(sender, nullptr, this, nullptr);
    dsMaster->setDataset(nullptr);
    gridModel->setDataset(nullptr);
}

TdmMainBASE* TfrmEditGrid::session() const
{
    return static_cast<TdmMainBASE*>(m_session.data());
}

void TfrmEditGrid::AddFilter(const QString& caption, const QString& filterText, int datum)
{
    // The filter list and the combo grow together, so a combo index is also an index into
    // m_filters.
    m_filters.append({caption, filterText, datum});
    cmbFilter->addItem(caption);
}

void TfrmEditGrid::ApplyFilter(int index)
{
    // An index out of range, including -1 from an empty combo, does nothing.
    if (index < 0 || index >= m_filters.size())
        return;
    if (cmbFilter->currentIndex() != index)
        cmbFilter->setCurrentIndex(index);
    const QString text = m_filters.at(index).filterText;
    WaitCursor wait;
    // In the client the loaded rows are filtered without a server call, and empty text turns
    // filtering off; on the server the "filter" macro gets the text, or the always-true condition
    // 1=1 when it is empty, and the rows are fetched again.
    if (FilterInClient) {
        adsMaster->setFilterText(text);
        adsMaster->setFiltered(!text.isEmpty());
    } else {
        adsMaster->setMacro(QStringLiteral("filter"), text.isEmpty() ? QStringLiteral("1=1") : text);
        requery();
    }
}

void TfrmEditGrid::setPrintHandler(PrintHandler handler)
{
    m_print = std::move(handler);
    btnPrintGrid->setVisible(bool(m_print));
}

void TfrmEditGrid::InitializeOnce()
{
    // prepareShowing calls this after its first requery, so KeepRows affects reloading only from
    // the next showing on.
    ReloadOnShow = !KeepRows;
}

QString TfrmEditGrid::GetPrintTitle(const QString& defaultTitle) const
{
    return defaultTitle.isEmpty() ? windowTitle() : defaultTitle;
}

void TfrmEditGrid::AddFilters()
{
    AddFilter(tr("All"));
}

void TfrmEditGrid::requery()
{
    WaitCursor wait;
    adsMaster->close();
    adsMaster->open();
    // The custom sort is applied to each freshly opened result, then the cursor goes to the first
    // row.
    applyCustomSort(*adsMaster, m_sortFields);
    adsMaster->first();
}

void TfrmEditGrid::prepareShowing()
{
    bool idChanged = false;
    if (m_parentId != kNoParent && adsMaster->hasParam(QStringLiteral("id"))) {
        // On the first showing m_lastParentId is empty, so any parent id counts as changed.
        idChanged = m_lastParentId != QVariant(m_parentId);
        m_lastParentId = m_parentId;
        adsMaster->setParamInteger(QStringLiteral("id"), m_parentId);
    }
    // With client filters the rows must be loaded here; with server filters ApplyFilter(0) below
    // re-queries anyway.
    if (FilterInClient && (ReloadOnShow || idChanged || !adsMaster->isActive()))
        requery();
    if (!m_filtersAdded) {
        m_filtersAdded = true;
        AddFilters();
    }
    // Every showing starts again from the first filter.
    ApplyFilter(0);
    if (m_firstShowPending) {
        m_firstShowPending = false;
        InitializeOnce();
    }
    // The edit panel only takes room when the derived dialog put controls on it.
    pnlEdit->setVisible(!pnlEdit->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
    syncGridToDataset();
}

int TfrmEditGrid::Execute(int parentId)
{
    UCL::debugLog(QStringLiteral("Entered TfrmEditGrid.Execute"));
    m_parentId = parentId;
    prepareShowing();
    setResult(0);
    int result = DialogService::exec(this);
    // Any result other than OK, including 0 when no button closed the dialog, counts as Cancel.
    if (result != TfrmEditBase::ResultOk)
        result = TfrmEditBase::ResultCancel;
    // Puts back the activity that was current before this dialog reported itself.
    if (m_activityReported) {
        m_activityReported = false;
        if (session())
            session()->reportActivity(m_savedActivity);
    }
    return result;
}

int TfrmEditGrid::ExecuteAll()
{
    return Execute(kNoParent);
}

void TfrmEditGrid::RefreshGrid()
{
    QVariant id;
    // The id is read only when there is a current row and the field exists; otherwise the refresh
    // stays on the first row that requery chose.
    if (adsMaster->isActive() && !adsMaster->isEmpty() && adsMaster->fieldIndex(IdFieldName) >= 0)
        id = adsMaster->fieldByName(IdFieldName).value();
    requery();
    if (!id.isNull())
        adsMaster->locate(IdFieldName, id.toString());
    Grid->setFocus();
}

void TfrmEditGrid::navigatorRefresh()
{
    // Row bookmarks do not outlive a re-query: the row at the same position stands in for them.
    const int position = adsMaster->recNo();
    requery();
    // Example: on row 5 of 8, a re-query that returns 3 rows moves to row min(5, 2) = 2; position
    // 0 keeps the first row that requery chose.
    if (position > 0 && adsMaster->recordCount() > 0)
        adsMaster->setRecNo(qMin(position, adsMaster->recordCount() - 1));
}

void TfrmEditGrid::TitleClicked(int section, bool ctrl)
{
    // Clicks before the rows are open, or on a section beyond the fields, are ignored.
    if (!adsMaster->isActive() || section < 0 || section >= adsMaster->fieldCount())
        return;
    const QString key = customSortKey(Grid->objectName(), adsMaster->columns().at(section).name);
    clickCustomSort(m_sortFields, key, ctrl);
    try {
        // A pending edit is posted before re-sorting, and the bookmark keeps the same row current
        // after the rows are reordered.
        if (adsMaster->state() != ClientDataset::State::Browse)
            adsMaster->post();
        const auto mark = adsMaster->bookmark();
        applyCustomSort(*adsMaster, m_sortFields);
        adsMaster->gotoBookmark(mark);
    } catch (const HbError& e) {
        DialogService::error(e.message(), windowTitle(), this);
    }
    // Runs after an error too, so the titles always show m_sortFields as it now stands.
    gridModel->titlesChanged();
    syncGridToDataset();
}

void TfrmEditGrid::okPressed()
{
    try {
        // Only a row being edited or inserted is posted; a failed post keeps the dialog open.
        if (adsMaster->state() == ClientDataset::State::Edit || adsMaster->state() == ClientDataset::State::Insert)
            adsMaster->post();
    } catch (const HbError& e) {
        DialogService::error(e.message(), windowTitle(), this);
        return;
    }
    done(TfrmEditBase::ResultOk);
}

void TfrmEditGrid::reject()
{
    // Unposted changes are dropped, as the rows may be kept for the next showing.
    adsMaster->cancel();
    done(TfrmEditBase::ResultCancel);
}

void TfrmEditGrid::gridRowChanged(int row)
{
    // m_syncing drops the signal that syncGridToDataset itself causes, and choosing the row
    // already current does nothing.
    if (m_syncing || row < 0 || !adsMaster->isActive() || row == adsMaster->recNo())
        return;
    try {
        adsMaster->setRecNo(row); // posts a row being edited first
    } catch (const HbError& e) {
        DialogService::error(e.message(), windowTitle(), this);
        // After a refused move the grid goes back to the dataset's row.
        syncGridToDataset();
    }
}

void TfrmEditGrid::syncGridToDataset()
{
    if (m_syncing || !Grid->selectionModel())
        return;
    m_syncing = true;
    const int row = adsMaster->isActive() ? adsMaster->recNo() : -1;
    if (row >= 0 && row < gridModel->rowCount()) {
        // Grid rows and recNo share 0-based numbering; the current column is kept so a row change
        // does not jump to the first column.
        const QModelIndex idx = gridModel->index(row, qMax(0, Grid->currentIndex().column()));
        Grid->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        // With no active dataset, or a row outside the model, nothing is selected.
        Grid->selectionModel()->clearSelection();
    }
    m_syncing = false;
}

void TfrmEditGrid::changeEvent(QEvent* event)
{
    // Reported once per showing; Execute restores the earlier activity when the dialog returns.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible() && !m_activityReported) {
        m_activityReported = true;
        if (session()) {
            m_savedActivity = session()->activityText();
            session()->reportActivity(windowTitle());
        }
    }
    QDialog::changeEvent(event);
}

void TfrmEditGrid::showEvent(QShowEvent* event)
{
    if (const QScreen* screen = this->screen()) {
        QRect r = geometry();
        // Centred on the available area of its screen rather than on a parent window.
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    QDialog::showEvent(event);
}

} // namespace hb
