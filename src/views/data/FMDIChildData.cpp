/*
 * Runs a data view: a master and a detail dataset, a grid over the master, a top panel with the
 * repeat buttons, and actions whose enabled state comes from per-action rules. Activation opens
 * the master, or refreshes it when the refresh timer marked it due while the view was in the
 * background; deactivation starts that timer again. Every action is triggered through
 * ActionList1Execute, which records it in the repeat history, runs its handler and reports
 * failures. The rules in m_rules are run again on a 500 ms timer while the view is in front, and
 * on selection and dataset changes. Work on selected rows goes through ForEachSelected, which
 * moves the master cursor to each bookmark.
 */
#include "FMDIChildData.h"

#include "platform/desktop/IniFile.h"
#include "platform/desktop/SettingsStores.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/DatasetModel.h"
#include "platform/middleware/DateTimeUtil.h"
#include "platform/middleware/HbError.h"
#include "platform/middleware/TextCase.h"
#include "session/DMainBASE.h"
#include "session/SqlText.h"
#include "shell/DialogService.h"
#include "shell/UCL.h"
#include "shell/frame/FMainBase.h"

#include "views/edit/FEditBase.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace hb {

namespace {

// Dynamic property names set on each registered QAction; actionCategory and actionTag read them
// back.
const char* const kCategoryProperty = "category";
const char* const kTagProperty = "tag";

// The busy cursor for a scope, put back also when the scope ends by an error.
class BusyCursor
{
public:
    // Each instance pushes one override cursor and its destructor pops one, so nested scopes
    // unwind in order, for example RefreshData's cursor around openMaster's own.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// A flag set for a scope and cleared also when the scope ends by an error.
class FlagScope
{
public:
    // The destructor sets false rather than the earlier value, so a nested scope on the same flag
    // also ends it for the outer scope.
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

// Example: "Save && &Close" becomes "Save \x01 &Close", then "Save \x01 Close", then "Save &
// Close"; the placeholder character is assumed absent from captions.
QString withoutAccelerators(QString caption)
{
    // "&&" stays one literal ampersand; a single "&" marks the accelerator and goes.
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(u'&');
    caption.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return caption;
}

// "Printing %d of %d" filled with the row number and the count (program text; only %d places).
QString fillProgress(const QString& format, int number, int count)
{
    // Fills the first two "%d" in order, for example "Printing %d of %d" with 3 and 10 gives
    // "Printing 3 of 10". With fewer places the spare values are dropped; a third "%d" and any
    // other % text stay as they are.
    QString text = format;
    const int values[2] = {number, count};
    int from = 0;
    for (int value : values) {
        const qsizetype at = text.indexOf(QLatin1String("%d"), from);
        if (at < 0)
            break;
        const QString n = QString::number(value);
        text.replace(at, 2, n);
        // The search resumes after the inserted digits, so the second value goes into the next
        // place and not back into the first.
        from = int(at + n.size());
    }
    return text;
}

// The typed value of a cell of a visible row, without moving the cursor; invalid for NULL.
QVariant cellValue(const ClientDataset& ds, int row, int column)
{
    // The raw bytes are trimmed and typed by the column's wire type. An integer column that fails
    // as an integer is tried as a double ("12.5" gives 12.5), and text that parses as neither is
    // returned as a QString. compareValues then compares that QString as text.
    const CellRef cell = ds.cellAt(row, column);
    if (cell.null)
        return {};
    const QByteArray bytes = QByteArray(cell.bytes.data(), cell.bytes.size()).trimmed();
    switch (ds.columns().at(column).type) {
    case wire::FieldType::Integer: {
        bool ok = false;
        const qlonglong v = bytes.toLongLong(&ok);
        if (ok)
            return v;
        const double d = bytes.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(QString::fromUtf8(bytes));
    }
    case wire::FieldType::Float: {
        bool ok = false;
        const double d = bytes.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(QString::fromUtf8(bytes));
    }
    case wire::FieldType::DateTime:
        if (auto dt = datetime::parseIso(bytes))
            return *dt;
        return ds.displayText(row, column);
    default:
        return ds.displayText(row, column);
    }
}

// Only these metatypes count: a QString holding "12" is not a number here, so compareValues treats
// it as text.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A QDate becomes the start of that day. Any other value is read as trimmed text, tried as ISO
// first and then through parseMask; std::nullopt when neither parse succeeds.
std::optional<QDateTime> asDateTime(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    const QString text = v.toString().trimmed();
    if (auto dt = datetime::parseIso(text.toUtf8()))
        return dt;
    if (auto dt = datetime::parseMask(text))
        return dt;
    return std::nullopt;
}

// Compares a field value with a rule value as variants: numbers as numbers, dates as dates, text as
// text. Raises HbError when the two cannot be compared.
int compareValues(const QVariant& field, const QVariant& rule)
{
    // Numeric field: a numeric rule is used as is and a text rule must parse, otherwise HbError.
    // Example: a field value of 5 against the rule "7" gives r = 7 and a result of -1.
    if (isNumber(field)) {
        bool ok = false;
        const double r = isNumber(rule) ? rule.toDouble() : rule.toString().trimmed().toDouble(&ok);
        if (!isNumber(rule) && !ok)
            throw HbError(QStringLiteral("Could not convert \"%1\" into a number").arg(rule.toString()));
        const double f = field.toDouble();
        return f < r ? -1 : (f > r ? 1 : 0);
    }
    if (field.typeId() == QMetaType::QDateTime) {
        // A number against a date compares the date's day number (days since 30 December 1899).
        bool number = isNumber(rule);
        // A rule that is a number or parses as one is compared with toSerial of the field, so
        // "45000" compares day numbers. Only a non-numeric rule goes through asDateTime.
        double serial = number ? rule.toDouble() : rule.toString().trimmed().toDouble(&number);
        if (number) {
            const double f = datetime::toSerial(field.toDateTime());
            return f < serial ? -1 : (f > serial ? 1 : 0);
        }
        const auto r = asDateTime(rule);
        if (!r)
            throw HbError(QStringLiteral("Could not convert \"%1\" into a date").arg(rule.toString()));
        const QDateTime f = field.toDateTime();
        return f < *r ? -1 : (f > *r ? 1 : 0);
    }
    // The fallback for text and other field types: QString::compare here is case-sensitive, and
    // digits compare as characters, so "10" against "9" gives -1. The result is folded to -1, 0 or
    // 1.
    const int c = field.toString().compare(rule.toString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

// ---- Creation

TfrmMDIChildData::TfrmMDIChildData(TdmMainBASE* session, QWidget* parent) : TfrmMDIChildBase(parent), m_session(session)
{
    setProperty("dataView", true);

    // Both datasets use the session's socket, or none without a session. They are children of this
    // view, but the destructor deletes them explicitly, in its own order.
    adsMaster = new ClientDataset(session ? session->socket() : nullptr, this);
    adsMaster->setObjectName(QStringLiteral("adsMaster"));
    adsDetail = new ClientDataset(session ? session->socket() : nullptr, this);
    adsDetail->setObjectName(QStringLiteral("adsDetail"));

    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName(QStringLiteral("tmrRefresh"));
    // The interval comes from Session/ViewRefreshMs in the session's ini, or in the installation
    // ini when the session has no path; 0 or a negative value falls back to kDefaultRefreshMs. The
    // timer only runs while the view is in the background.
    int refreshMs = kDefaultRefreshMs;
    if (session) {
        const desktop::IniFile ini(session->iniPath().isEmpty() ? desktop::installationIniPath() : session->iniPath());
        refreshMs = ini.intValue(QStringLiteral("Session"), QStringLiteral("ViewRefreshMs"), kDefaultRefreshMs);
        if (refreshMs <= 0)
            refreshMs = kDefaultRefreshMs;
    }
    tmrRefresh->setInterval(refreshMs);
    connect(tmrRefresh, &QTimer::timeout, this, &TfrmMDIChildData::refreshTimerFired);

    // The toolkit's "update actions while idle": twice a second while the view is in front.
    m_updateTimer = new QTimer(this);
    // Started in activateView and stopped in deactivateView and closeEvent, so the rules are
    // polled only while the view is in front.
    m_updateTimer->setInterval(500);
    connect(m_updateTimer, &QTimer::timeout, this, &TfrmMDIChildData::updateActions);

    // The parent of every registered action. Deleting it in the destructor deletes all actions,
    // and each destroyed signal clears that action out of m_rules and m_handlers.
    ActionList1 = new QObject(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The view's menus join the main window's menu bar while the view is in front; on its own the view
    // keeps them in this (hidden) bar.
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // Keeps this bar a plain hidden widget even on platforms with a global menu bar, so its menus
    // appear only once mergeMenus puts their actions into the main window's bar.
    MainMenu1->setNativeMenuBar(false);
    MainMenu1->setVisible(false);
    mnuAction = new QMenu(tr("&Action"), this);
    mnuAction->setObjectName(QStringLiteral("mnuAction"));
    MainMenu1->addMenu(mnuAction);

    // Must run before buildActions and repeatHistoryChanged, which use btnRepeatLastAction,
    // btnRepeatAllActions and popRepeat.
    buildPanels();
    column->addWidget(pnlTop);

    gridMain = new TDataGrid(this);
    gridMain->setObjectName(QStringLiteral("gridMain"));
    gridMain->setAccessibleName(tr("Main grid"));
    gridMain->setDataset(adsMaster);
    column->addWidget(gridMain, 1);
    connectCustomSort(gridMain);
    // The grid asks for the colours of each visible row once per paint; evaluateHighlights applies
    // the highlight rules to the master row.
    gridMain->setRowColorFunction([this](int row, int col) { return evaluateHighlights(row, col); });
    // Enabled states are also worked out again at once when the selection changes or the master
    // opens or closes, not only on the 500 ms timer.
    connect(gridMain, &TDataGrid::selectionListChanged, this, &TfrmMDIChildData::updateActions);
    connect(adsMaster, &ClientDataset::opened, this, &TfrmMDIChildData::updateActions);
    connect(adsMaster, &ClientDataset::closed, this, &TfrmMDIChildData::updateActions);

    buildActions();
    connect(gridMain, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // The rule runs first so actEdit reflects the current selection; a QAction explicitly
        // disabled by its rule ignores trigger(), and the gate still refuses it when hidden.
        if (index.isValid()) {
            updateAction(actEdit);
            actEdit->trigger();
        }
    });

    // The view sees its keys before its controls do.
    qApp->installEventFilter(this);
    setFocusProxy(gridMain);
    setTabOrder(pnlTopInside, pnlTopRight);
    setTabOrder(pnlTopRight, gridMain);
    // Sets the initial repeat texts and tooltips, then the initial enabled state of every action
    // that has a rule.
    repeatHistoryChanged();
    updateActions();
}

TfrmMDIChildData::~TfrmMDIChildData()
{
    // From here updateAction and updateActions do nothing, so signals raised during teardown
    // cannot run enabling rules against parts already deleted.
    m_destroying = true;
    qApp->removeEventFilter(this);
    mergeMenus(false);
    // The children would die after this body, and what they signal then would reach a half-destroyed
    // view: the grid, the actions and the datasets go first, while the view is still whole.
    if (gridMain)
        disconnect(gridMain, nullptr, this, nullptr);
    if (adsMaster)
        disconnect(adsMaster, nullptr, this, nullptr);
    if (adsDetail)
        disconnect(adsDetail, nullptr, this, nullptr);
    delete gridMain;
    gridMain = nullptr;
    // Deletes every action. The destroyed connections to this view were not cut above, so each
    // action removes itself from m_rules and m_handlers before the two clears below.
    delete ActionList1;
    ActionList1 = nullptr;
    m_rules.clear();
    m_handlers.clear();
    delete adsDetail;
    adsDetail = nullptr;
    delete adsMaster;
    adsMaster = nullptr;
}

void TfrmMDIChildData::buildPanels()
{
    auto* top = new QFrame(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    // A fixed 32-pixel strip: the left part stretches (factor 1) and the repeat buttons on the
    // right keep their natural width.
    top->setFixedHeight(32);
    pnlTop = top;
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    pnlTopInside = new QWidget(top);
    pnlTopInside->setObjectName(QStringLiteral("pnlTopInside"));
    auto* inside = new QHBoxLayout(pnlTopInside);
    inside->setContentsMargins(2, 2, 2, 2);
    inside->setSpacing(2);
    inside->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(pnlTopInside, 1);

    pnlTopRight = new QWidget(top);
    pnlTopRight->setObjectName(QStringLiteral("pnlTopRight"));
    auto* right = new QHBoxLayout(pnlTopRight);
    // The all-actions button sits 5 pixels from the right edge, the last-action button 5 to its left.
    right->setContentsMargins(5, 2, 5, 2);
    right->setSpacing(5);
    btnRepeatLastAction = new QToolButton(pnlTopRight);
    btnRepeatLastAction->setObjectName(QStringLiteral("btnRepeatLastAction"));
    btnRepeatLastAction->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnRepeatAllActions = new QToolButton(pnlTopRight);
    btnRepeatAllActions->setObjectName(QStringLiteral("btnRepeatAllActions"));
    btnRepeatAllActions->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Clicking the main part of the button emits clicked, which triggers actRepeatAllActions; its
    // arrow opens popRepeat.
    btnRepeatAllActions->setPopupMode(QToolButton::MenuButtonPopup);
    right->addWidget(btnRepeatLastAction);
    right->addWidget(btnRepeatAllActions);
    row->addWidget(pnlTopRight, 0);

    popRepeat = new QMenu(this);
    popRepeat->setObjectName(QStringLiteral("popRepeat"));
    btnRepeatAllActions->setMenu(popRepeat);
}

void TfrmMDIChildData::buildActions()
{
    // Tag 0 keeps these base actions out of the repeat history, because ActionList1Execute records
    // only actions with a tag above 0. A view's own actions need a positive tag to be repeatable.
    actEdit = newAction(QStringLiteral("actEdit"), tr("Edit..."), QStringLiteral("Action"), QKeySequence(Qt::Key_F2), 0,
                        [this] { actEditExecute(); });
    actAdd = newAction(QStringLiteral("actAdd"), tr("Add..."), QStringLiteral("Action"),
                       QKeySequence(Qt::CTRL | Qt::Key_Insert), 0, [this] { actAddExecute(); });
    actDelete = newAction(QStringLiteral("actDelete"), tr("Delete..."), QStringLiteral("Action"),
                          QKeySequence(Qt::CTRL | Qt::Key_Delete), 0, [this] { actDeleteExecute(); });
    actRefreshData = newAction(QStringLiteral("actRefreshData"), tr("&Refresh"), QStringLiteral("Dataset"),
                               QKeySequence(Qt::Key_F5), 0, [this] { RefreshData(false); });
    actRefreshData->setToolTip(tr("Refresh"));
    actRefreshData->setStatusTip(tr("Refresh"));
    // The "Repeat" category also keeps the repeat actions from recording themselves when they run.
    actRepeatLastAction =
        newAction(QStringLiteral("actRepeatLastAction"), tr("Not Available"), QStringLiteral("Repeat"),
                  QKeySequence(Qt::Key_F11), 0, [this] { RepeatLastAction(); });
    actRepeatLastAction->setStatusTip(tr("Repeat Last Action"));
    // The keypad plus and F11 are also taken by eventFilter, which triggers these actions itself
    // and accepts the shortcut override, so each key press runs the action once.
    actRepeatAllActions =
        newAction(QStringLiteral("actRepeatAllActions"), QStringLiteral("[0]"), QStringLiteral("Repeat"),
                  QKeySequence(Qt::KeypadModifier | Qt::Key_Plus), 0, [this] { RepeatAllActions(); });
    actRepeatClear = newAction(QStringLiteral("actRepeatClear"), tr("Clear History"), QStringLiteral("Repeat"), {}, 0,
                               [this] { ClearRepeatHistory(); });
    actClearGridLayout = newAction(QStringLiteral("actClearGridLayout"), tr("Clear Grid Layout..."),
                                   QStringLiteral("Action"), {}, 0, [this] { actClearGridLayoutExecute(); });

    // Add, Edit and Delete are for views that support them: such a view shows them.
    actAdd->setVisible(false);
    actEdit->setVisible(false);
    actDelete->setVisible(false);

    // Each call stores the rule and works out the enabled state at once. The Shared variants use
    // the same checks as the plain ones.
    setUpdateRule(actAdd, ActionUpdate::Dataset);
    setUpdateRule(actEdit, ActionUpdate::OnlyOne);
    setUpdateRule(actDelete, ActionUpdate::AtLeastOne);
    setUpdateRule(actRefreshData, ActionUpdate::SharedDataset);
    setUpdateRule(actRepeatLastAction, ActionUpdate::RepeatClear);
    setUpdateRule(actRepeatAllActions, ActionUpdate::RepeatClear);
    setUpdateRule(actRepeatClear, ActionUpdate::RepeatClear);
    setUpdateRule(actClearGridLayout, ActionUpdate::Always);

    mnuAction->addAction(actEdit);
    mnuAction->addAction(actAdd);
    mnuAction->addAction(actDelete);
    mnuAction->addSeparator();
    mnuAction->addAction(actRefreshData);
    mnuAction->addAction(actClearGridLayout);

    QAction* group = popRepeat->addAction(tr("Repeat Group"));
    group->setObjectName(QStringLiteral("mniRepeatGroup"));
    // The popup's "Repeat Group" item runs the action's rule first, since a trigger on an
    // explicitly disabled action is ignored.
    connect(group, &QAction::triggered, this, [this] {
        updateAction(actRepeatAllActions);
        actRepeatAllActions->trigger();
    });
    popRepeat->addSeparator();
    popRepeat->addAction(actRepeatClear);

    connect(btnRepeatLastAction, &QToolButton::clicked, this, [this] { actRepeatLastAction->trigger(); });
    connect(btnRepeatAllActions, &QToolButton::clicked, this, [this] { actRepeatAllActions->trigger(); });
    // The buttons follow their actions (text, state, security); the accessible names stay fixed.
    btnRepeatLastAction->setAccessibleName(tr("Repeat last action"));
    btnRepeatAllActions->setAccessibleName(tr("Repeat all actions"));
    // QAction::changed fires on text, enabled and visibility changes, so the buttons follow their
    // actions; the call after the loop covers what was set before the connections existed.
    auto syncButtons = [this] {
        btnRepeatLastAction->setText(actRepeatLastAction->text());
        btnRepeatLastAction->setEnabled(actRepeatLastAction->isEnabled());
        btnRepeatLastAction->setVisible(actRepeatLastAction->isVisible());
        btnRepeatAllActions->setText(actRepeatAllActions->text());
        btnRepeatAllActions->setEnabled(actRepeatAllActions->isEnabled());
        btnRepeatAllActions->setVisible(actRepeatAllActions->isVisible());
    };
    for (QAction* a : {actRepeatLastAction, actRepeatAllActions})
        connect(a, &QAction::changed, this, syncButtons);
    syncButtons();
}

TdmMainBASE* TfrmMDIChildData::session() const
{
    return m_session.data();
}

TfrmMainBase* TfrmMDIChildData::mainWindow() const
{
    // Walks up the parent chain; returns null when the view has no TfrmMainBase ancestor, and then
    // merging and status text are skipped.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* main = qobject_cast<TfrmMainBase*>(w))
            return main;
    return nullptr;
}

QMenu* TfrmMDIChildData::addViewMenu(const QString& title)
{
    auto* menu = new QMenu(title, this);
    MainMenu1->addMenu(menu);
    // mergeMenus(true) does nothing while menus are already merged, so they are first taken out
    // and then merged again to take in the new menu.
    if (m_active && mainWindow()) {
        mergeMenus(false);
        mergeMenus(true);
    }
    return menu;
}

void TfrmMDIChildData::mergeMenus(bool in)
{
    TfrmMainBase* main = mainWindow();
    if (!in) {
        if (main)
            for (QAction* a : std::as_const(m_mergedMenus))
                main->menuBar()->removeAction(a);
        m_mergedMenus.clear();
        return;
    }
    // A second merge without an unmerge in between is ignored, so actions are never inserted
    // twice.
    if (!main || !m_mergedMenus.isEmpty())
        return;
    // The view's menus go before the Help menu (the last one), or at the end.
    QAction* before = nullptr;
    // The last menu named mnuHelp wins. With none, before stays null and insertAction appends the
    // menus at the end.
    for (QAction* a : main->menuBar()->actions())
        if (a->menu() && a->menu()->objectName() == QLatin1String("mnuHelp"))
            before = a;
    for (QAction* a : MainMenu1->actions()) {
        main->menuBar()->insertAction(before, a);
        m_mergedMenus << a;
    }
}

// ---- Virtual steps

QString TfrmMDIChildData::GetRecordKindName() const
{
    return TableName;
}

void TfrmMDIChildData::PrepareFirstOpen() {}

void TfrmMDIChildData::RememberCurrentKey()
{
    // Without a key field nothing changes. Otherwise the old key is cleared first, so a closed or
    // empty master leaves RememberedKey invalid and ReturnToRememberedKey does nothing.
    if (KeyFieldName.isEmpty())
        return;
    RememberedKey = QVariant();
    if (!adsMaster->isActive() || adsMaster->isEmpty())
        return;
    if (auto f = adsMaster->findField(KeyFieldName))
        RememberedKey = f->value();
}

void TfrmMDIChildData::ReturnToRememberedKey()
{
    if (KeyFieldName.isEmpty() || !RememberedKey.isValid() || !adsMaster->isActive())
        return;
    if (adsMaster->fieldIndex(KeyFieldName) < 0)
        return;
    // A whole-number double is located by its integer digits, for example 1500.0 as "1500", never
    // in a fraction or exponent form. The 1e15 bound keeps the value exact in a double and within
    // qint64.
    QString text = RememberedKey.toString();
    if (RememberedKey.typeId() == QMetaType::Double) {
        const double d = RememberedKey.toDouble();
        if (std::floor(d) == d && std::abs(d) < 1e15)
            text = QString::number(qint64(d));
    }
    // When no row has that key anymore, the result of locate is not checked and the cursor stays
    // where open or sort left it.
    adsMaster->locate(KeyFieldName, text);
}

void TfrmMDIChildData::RefreshCurrentRecord() {}

static QString gridLayoutGroup(const QWidget* view, const QWidget* grid)
{
    // Example: a view named "frmLocate" with grid "gridMain" gives
    // "GridSettings/frmLocate/gridMain". Both object names must stay stable between runs or stored
    // layouts are not found.
    return QStringLiteral("GridSettings/") + view->objectName() + u'/' + grid->objectName();
}

void TfrmMDIChildData::LoadAllGridLayouts()
{
    LoadGridLayout(gridMain);
}

void TfrmMDIChildData::SaveAllGridLayouts()
{
    SaveGridLayout(gridMain);
}

void TfrmMDIChildData::SaveGridLayout(TDataGrid* grid)
{
    if (!grid || !grid->layoutPersistence())
        return;
    // The key is rebuilt from the current object names on every save and load.
    grid->setLayoutKey(gridLayoutGroup(this, grid));
    grid->saveLayout();
}

void TfrmMDIChildData::LoadGridLayout(TDataGrid* grid)
{
    if (!grid)
        return;
    grid->setLayoutKey(gridLayoutGroup(this, grid));
    grid->loadLayout();
}

void TfrmMDIChildData::RefreshData(bool keepSort)
{
    // Clearing the sort and repainting the titles happens even when the master is closed;
    // RefreshDue is cleared in every case too.
    if (!keepSort) {
        CustomSortFields.clear();
        gridMain->datasetModel()->titlesChanged();
    }
    RememberCurrentKey();
    RefreshDue = false;
    // A closed master stays closed: only an open result is reopened.
    if (!adsMaster->isActive())
        return;
    const BusyCursor busy;
    // Order matters: the key was remembered before close, the reopened result is sorted again, and
    // only then is the cursor moved back to that key. Last, the selection list is reset to the
    // current row alone.
    adsMaster->close();
    openMaster();
    ApplyCustomSort(adsMaster);
    ReturnToRememberedKey();
    gridMain->clearRowSelection();
    gridMain->selectCurrentRow();
}

void TfrmMDIChildData::ApplyCustomSort(ClientDataset* dataset)
{
    // RememberCurrentKey overwrites RememberedKey, so the key remembered by a refresh in progress
    // is saved here and put back after the sort.
    if (CustomSortFields.isEmpty() || !dataset)
        return;
    // The key of a refresh in progress stays remembered: the refresh returns to it afterwards.
    const QVariant remembered = RememberedKey;
    RememberCurrentKey();
    applyCustomSort(*dataset, CustomSortFields);
    ReturnToRememberedKey();
    RememberedKey = remembered;
}

QString TfrmMDIChildData::GetKeyFieldName() const
{
    return KeyFieldName;
}

QStringList TfrmMDIChildData::GetVisibleFieldList() const
{
    return gridMain->visibleFieldNames();
}

// Only an open detail dataset is reopened; a closed one stays closed.
void TfrmMDIChildData::RefreshDetail()
{
    if (!adsDetail->isActive())
        return;
    const BusyCursor busy;
    adsDetail->close();
    adsDetail->open();
}

void TfrmMDIChildData::BeforeMasterOpen() {}

void TfrmMDIChildData::MasterOpened() {}

bool TfrmMDIChildData::masterOpen() const
{
    return adsMaster->isActive();
}

void TfrmMDIChildData::openMaster()
{
    BeforeMasterOpen();
    {
        // The busy cursor covers only the query. An error from open leaves the later steps undone
        // and reaches the caller, for example activateView's handler.
        const BusyCursor busy;
        adsMaster->open();
    }
    // The rules are checked against the fields of every new result.
    m_highlightsChecked = false;
    // LoadAllGridLayouts runs once, at the first open that returns fields; the main grid's layout
    // is applied again after every open.
    if (!LayoutLoaded && adsMaster->fieldCount() > 0) {
        LayoutLoaded = true;
        LoadAllGridLayouts();
    }
    LoadGridLayout(gridMain);
    MasterOpened();
    updateActions();
}

// ---- Activation

void TfrmMDIChildData::activateView()
{
    // The refresh timer stops at once so it cannot fire while the view is in front. Menus and the
    // update timer start even when the session is not ready.
    tmrRefresh->stop();
    m_active = true;
    mergeMenus(true);
    m_updateTimer->start();
    if (!m_session || !m_session->sessionReady() || m_closing)
        return;
    try {
        if (!adsMaster->isActive()) {
            // PrepareFirstOpen runs once per view, before its first open, even if that open then
            // fails.
            if (!m_firstOpenDone) {
                m_firstOpenDone = true;
                PrepareFirstOpen();
            }
            openMaster();
        } else if (RefreshDue) {
            RefreshData(true);
        }
    } catch (const HbError& e) {
        m_session->reportException(e.message());
        DialogService::error(e.message());
    }
    // The session's activity text is saved once per activation and put back by deactivateView.
    if (!m_activityReported) {
        m_activityReported = true;
        PreviousActivity = m_session->activityText();
        m_session->reportActivity(windowTitle());
    }
    updateActions();
}

void TfrmMDIChildData::deactivateView()
{
    // Repeated calls do nothing, so the activity text is restored only once and the timer is not
    // restarted.
    if (!m_active)
        return;
    m_active = false;
    m_updateTimer->stop();
    mergeMenus(false);
    if (m_session && m_session->sessionReady() && !m_closing)
        tmrRefresh->start();
    if (m_session && m_activityReported && !PreviousActivity.isEmpty())
        m_session->reportActivity(PreviousActivity);
    m_activityReported = false;
}

void TfrmMDIChildData::refreshTimerFired()
{
    // The timer stops itself: one expiry per deactivation only marks the refresh as due, and the
    // refresh waits for the next activation.
    tmrRefresh->stop();
    RefreshDue = true;
}

void TfrmMDIChildData::closeEvent(QCloseEvent* event)
{
    // From now on this view neither opens nor refreshes its rows, and its refresh timer stays off.
    m_closing = true;
    tmrRefresh->stop();
    m_updateTimer->stop();
    // Layouts are saved only while the master is open, when the grid still holds its fields.
    if (adsMaster->isActive())
        SaveAllGridLayouts();
    adsDetail->close();
    adsMaster->close();
    mergeMenus(false);
    TfrmMDIChildBase::closeEvent(event);
}

// ---- Actions and the gate

QAction* TfrmMDIChildData::newAction(const QString& name, const QString& caption, const QString& category,
                                     const QKeySequence& shortcut, int tag, std::function<void()> onExecute)
{
    // Parented to ActionList1 and so deleted with it. An empty shortcut is not set and a missing
    // handler is not stored, so such an action runs nothing until setExecute gives it one.
    auto* action = new QAction(caption, ActionList1);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    registerAction(action, category, tag);
    if (onExecute)
        setExecute(action, std::move(onExecute));
    return action;
}

void TfrmMDIChildData::registerAction(QAction* action, const QString& category, int tag)
{
    // Actions created elsewhere are moved under ActionList1 as well. Adding the action to this
    // widget is what makes its shortcut active.
    if (action->parent() != ActionList1)
        action->setParent(ActionList1);
    action->setProperty(kCategoryProperty, category);
    action->setProperty(kTagProperty, tag);
    // The shortcut belongs to this view only: it works while the focus is inside the view.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QWidget::addAction(action);
    connect(action, &QAction::triggered, this, [this, action] { ActionList1Execute(action); });
    // Removes the deleted action from both maps, so no rule or handler is kept under a dangling
    // key.
    connect(action, &QObject::destroyed, this, [this, action] {
        m_rules.remove(action);
        m_handlers.remove(action);
    });
}

void TfrmMDIChildData::setExecute(QAction* action, std::function<void()> onExecute)
{
    // A second call for the same action replaces its handler.
    m_handlers.insert(action, std::move(onExecute));
}

QString TfrmMDIChildData::actionCategory(const QAction* action)
{
    return action ? action->property(kCategoryProperty).toString() : QString();
}

int TfrmMDIChildData::actionTag(const QAction* action)
{
    return action ? action->property(kTagProperty).toInt() : 0;
}

void TfrmMDIChildData::setActionTag(QAction* action, int tag)
{
    if (action)
        action->setProperty(kTagProperty, tag);
}

void TfrmMDIChildData::ActionList1Execute(QAction* action)
{
    // A hidden action never runs, however it was reached (shortcut, menu, trigger()).
    if (!action || !action->isVisible())
        return;
    // Recording comes before the handler runs, so an action that then fails is still in the
    // history. Nothing is recorded during a replay, so replaying does not grow the list.
    if (!Replaying && actionCategory(action).compare(QLatin1String("Repeat"), Qt::CaseInsensitive) != 0 &&
        actionTag(action) > 0)
        recordRepeat(action);
    const auto handler = m_handlers.constFind(action);
    if (handler == m_handlers.constEnd() || !*handler)
        return;
    // The handler is copied before it runs, so it stays valid even if the handler replaces or
    // removes its own entry in m_handlers while running.
    const std::function<void()> run = *handler;
    // The gate runs inside Qt's signal delivery (triggered): nothing may be thrown through it, also not
    // during a replay. A failure is reported and shown as on the first run; a replay stops there.
    QString failure;
    try {
        run();
        return;
    } catch (const HbError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // During a replay the failure is also flagged, and runReplay returns false for it.
    if (Replaying)
        m_replayFailed = true;
    if (m_session)
        m_session->reportException(failure);
    DialogService::error(failure);
}

// ---- Enabling rules

void TfrmMDIChildData::setUpdateRule(QAction* action, ActionUpdate rule)
{
    switch (rule) {
    case ActionUpdate::Dataset:
    case ActionUpdate::SharedDataset:
        return setUpdateRule(action, [this](QAction* a) { return ActionUpdate_Dataset(a); });
    case ActionUpdate::OnlyOne:
    case ActionUpdate::SharedOnlyOne:
        return setUpdateRule(action, [this](QAction* a) { return ActionUpdate_OnlyOne(a); });
    case ActionUpdate::AtLeastOne:
    case ActionUpdate::SharedAtLeastOne:
        return setUpdateRule(action, [this](QAction* a) { return ActionUpdate_AtLeastOne(a); });
    case ActionUpdate::SharedOnlyOne_Managers:
        return setUpdateRule(action, [this](QAction* a) { return ActionUpdate_SharedOnlyOne_Managers(a); });
    case ActionUpdate::NoSale_Managers:
        return setUpdateRule(action, [this](QAction* a) { return ActionUpdate_NoSale_Managers(a); });
    case ActionUpdate::RepeatClear:
        return setUpdateRule(action, [this](QAction* a) { return actRepeatClearUpdate(a); });
    case ActionUpdate::Always:
        return setUpdateRule(action, [](QAction*) { return true; });
    }
}

void TfrmMDIChildData::setUpdateRule(QAction* action, UpdateRule rule)
{
    if (!action)
        return;
    // QHash::insert replaces an earlier rule for the same action.
    m_rules.insert(action, std::move(rule));
    updateAction(action);
}

void TfrmMDIChildData::updateAction(QAction* action)
{
    if (m_destroying)
        return;
    const auto rule = m_rules.constFind(action);
    // An action with no rule keeps whatever enabled state it has.
    if (rule != m_rules.constEnd() && *rule)
        action->setEnabled((*rule)(action));
}

void TfrmMDIChildData::updateActions()
{
    if (m_destroying)
        return;
    // Every action with a rule is worked out again; called by the update timer, selection changes
    // and master open or close.
    for (auto it = m_rules.cbegin(); it != m_rules.cend(); ++it)
        if (it.value())
            it.key()->setEnabled(it.value()(it.key()));
}

bool TfrmMDIChildData::ActionUpdate_Dataset(QAction* action) const
{
    return action->isVisible() && adsMaster->isActive();
}

bool TfrmMDIChildData::ActionUpdate_OnlyOne(QAction* action) const
{
    return action->isVisible() && selectedCount() == 1;
}

bool TfrmMDIChildData::ActionUpdate_AtLeastOne(QAction* action) const
{
    return action->isVisible() && selectedCount() > 0;
}

// The two Managers rules do not look at visibility, unlike the three rules above.
bool TfrmMDIChildData::ActionUpdate_SharedOnlyOne_Managers(QAction*) const
{
    return selectedCount() == 1;
}

bool TfrmMDIChildData::ActionUpdate_NoSale_Managers(QAction*) const
{
    // Reads the master's current row. It needs exactly one selected row, a non-empty master and
    // all three fields; any missing field disables the action.
    if (selectedCount() != 1 || !adsMaster->isActive() || adsMaster->isEmpty())
        return false;
    const auto closed = adsMaster->findField(QStringLiteral("Closed"));
    const auto user = adsMaster->findField(QStringLiteral("UserID"));
    const auto saleUser = adsMaster->findField(QStringLiteral("Sale_User"));
    if (!closed || !user || !saleUser)
        return false;
    try {
        // Enabled only when Closed is 99 and a non-null UserID equals Sale_User as text; an
        // HbError from a conversion disables the action.
        return closed->asInteger() == 99 && !user->isNull() && user->asString() == saleUser->asString();
    } catch (const HbError&) {
        return false;
    }
}

bool TfrmMDIChildData::actRepeatClearUpdate(QAction*) const
{
    // Entries whose actions were deleted are null QPointers and do not count.
    for (const auto& a : RepeatHistory)
        if (a)
            return true;
    return false;
}

// ---- Selection

int TfrmMDIChildData::selectedCount() const
{
    return gridMain->selectedCount();
}

bool TfrmMDIChildData::ForEachSelected(const QString& progressFormat, bool suspendPaint,
                                       const std::function<void()>& callback)
{
    // The bookmarks are taken once, before the loop, so selection changes made by the callback do
    // not change which rows are visited.
    const QList<ClientDataset::Bookmark> marks = gridMain->selectedBookmarks();
    const int count = int(marks.size());
    TfrmMainBase* main = mainWindow();
    if (suspendPaint)
        gridMain->suspendPainting(true);
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        // Example: "Printing %d of %d" on the second of five rows shows "Printing 2 of 5". The
        // status panel is repainted at once because the loop does not return to the event loop.
        if (!progressFormat.isEmpty() && main) {
            main->setStatusText(fillProgress(progressFormat, i + 1, count));
            if (QLabel* panel = main->statusPanel(0))
                panel->repaint();
        }
        // A row that is gone (filtered out or removed meanwhile) is passed over.
        if (!adsMaster->gotoBookmark(marks.at(i)))
            continue;
        try {
            // The callback works on the master's current row, which gotoBookmark has just set. Any
            // exception ends the loop and the result is false; a std::exception's text is also
            // logged.
            callback();
        } catch (const std::exception& e) {
            UCL::debugLog(QStringLiteral("ForEachSelected stopped:"), QString::fromUtf8(e.what()));
            ok = false;
            break;
        } catch (...) {
            ok = false;
            break;
        }
    }
    // The status text and painting are put back on every path, including a stopped loop. The
    // cursor stays on the last row visited, and that row is added to the selection list.
    if (!progressFormat.isEmpty() && main)
        main->setStatusText(QString());
    if (suspendPaint)
        gridMain->suspendPainting(false);
    gridMain->selectCurrentRow();
    return ok;
}

void TfrmMDIChildData::GetSelectedKeys(QList<qint64>& keys)
{
    keys.clear();
    const QString keyField = GetKeyFieldName();
    // Keys are gathered in selection order. When asInteger throws, ForEachSelected stops and the
    // keys gathered so far stay in the list.
    ForEachSelected(QString(), false, [&] { keys << adsMaster->fieldByName(keyField).asInteger(); });
}

QString TfrmMDIChildData::GetSelectedKeysText()
{
    QList<qint64> keys;
    GetSelectedKeys(keys);
    QStringList parts;
    for (qint64 k : keys)
        parts << QString::number(k);
    // Example: keys 3 and 17 give "3, 17"; no selection gives an empty string.
    return parts.join(QStringLiteral(", "));
}

// ---- Sorting

void TfrmMDIChildData::connectCustomSort(TDataGrid* grid)
{
    connect(grid, &TDataGrid::titleClicked, this, [this, grid](int column, Qt::KeyboardModifiers modifiers) {
        // Only the Ctrl state of the click is passed on.
        gridTitleClick(grid, column, modifiers.testFlag(Qt::ControlModifier));
    });
    // The grid's header asks this function for each title's background. Sorted fields get a colour
    // from customSortTitleColor, and every other role and field returns an invalid QVariant, so
    // the default painting is used.
    grid->datasetModel()->setHeaderRoleFunction([this, grid](int section, int role) -> QVariant {
        if (role != Qt::BackgroundRole)
            return {};
        const QString field = grid->fieldName(section);
        if (field.isEmpty())
            return {};
        // The key joins the grid's object name and the field, so several grids can share one
        // CustomSortFields list without mixing their columns.
        if (auto color = customSortTitleColor(CustomSortFields, customSortKey(grid->objectName(), field)))
            return QBrush(*color);
        return {};
    });
}

void TfrmMDIChildData::gridTitleClick(TDataGrid* grid, int column, bool ctrl)
{
    if (!grid || !grid->dataset() || !grid->dataset()->isActive())
        return;
    const QString field = grid->fieldName(column);
    if (field.isEmpty())
        return;
    // A click on a closed dataset or on a column with no field is ignored above, before the shared
    // sort list changes.
    clickCustomSort(CustomSortFields, customSortKey(grid->objectName(), field), ctrl);
    {
        const BusyCursor busy;
        ApplyCustomSort(grid->dataset());
    }
    // The sort changes the row order, so the selection list is emptied.
    grid->clearRowSelection();
    // Every grid of the view shares the list: all titles show it.
    for (TDataGrid* g : findChildren<TDataGrid*>())
        g->datasetModel()->titlesChanged();
}

// ---- Highlight rules

RowColors TfrmMDIChildData::evaluateHighlights(int row, int column)
{
    RowColors colors;
    // Without rules the default RowColors is returned: not matched, and every colour invalid.
    if (GridHighlights().isEmpty())
        return colors;
    ++m_highlightEvaluations;
    // Once per opened result (openMaster resets the flag), rules whose field the master lacks are
    // removed. The loop runs from the end so removing index i does not shift rules still to be
    // checked.
    if (!m_highlightsChecked && adsMaster->fieldCount() > 0) {
        for (int i = int(GridHighlights().size()) - 1; i >= 0; --i) {
            const QString& field = GridHighlights().at(i).FieldName;
            if (adsMaster->fieldIndex(field) < 0) {
                UCL::debugLog(QStringLiteral("Removing Field ") + windowTitle(), field);
                RemoveGridHighlight(i);
            }
        }
        m_highlightsChecked = true;
    }
    // Rows outside the fetched records, and a closed or empty master, get no colours.
    if (!adsMaster->isActive() || adsMaster->isEmpty() || row < 0 || row >= adsMaster->recordCount())
        return colors;
    // Rules are tried in list order and the first match decides all four colours, so earlier rules
    // take priority.
    for (const TksGridHighLight& rule : GridHighlights()) {
        bool matched = false;
        try {
            const int col = adsMaster->fieldIndex(rule.FieldName);
            if (col < 0)
                continue;
            switch (rule.Kind) {
            case TksGridHighLight::kEquals:
                // The display text is trimmed but the rule value is not, and case is ignored: "
                // Paid " matches the rule "paid".
                matched =
                    adsMaster->displayText(row, col).trimmed().compare(rule.Value.toString(), Qt::CaseInsensitive) == 0;
                break;
            case TksGridHighLight::kContains:
                // Case-insensitive substring test: the cell "Overdue" contains the rule "due".
                matched = upperText(adsMaster->displayText(row, col)).contains(upperText(rule.Value.toString()));
                break;
            case TksGridHighLight::kGreaterThan:
            case TksGridHighLight::kLessThan: {
                const QVariant value = cellValue(*adsMaster, row, col);
                // An empty field is neither greater nor less than anything.
                if (!value.isValid())
                    break;
                const int c = compareValues(value, rule.Value);
                matched = rule.Kind == TksGridHighLight::kGreaterThan ? c > 0 : c < 0;
                break;
            }
            case TksGridHighLight::kColumnList:
                // Matches by the painted column, not the rule field's value. Example: the rule
                // value "-NAME-CITY-" and a column on field "city" find "-CITY-", so only the
                // cells of that column are coloured. The rule field must still exist in the
                // master.
                matched = rule.Value.toString().toUpper().contains(
                    u'-' + gridMain->fieldName(column).toUpper().trimmed() + u'-');
                break;
            default:
                break;
            }
        } catch (const std::exception& e) {
            const QString text = e.what();
            showHighlightError(QStringLiteral("Error Handling Grid Color: ") + rule.FieldName + u' ' + text);
            // A rule whose evaluation throws a std::exception counts as matched, so the row shows
            // that rule's colours and painting goes on.
            matched = true;
        }
        if (matched) {
            colors.matched = true;
            colors.background = TksGridHighLight::toQColor(rule.Color);
            colors.text = TksGridHighLight::toQColor(rule.FontColor);
            colors.selectedBackground = TksGridHighLight::toQColor(rule.SelectedColor);
            colors.selectedText = TksGridHighLight::toQColor(rule.SelectedFontColor);
            return colors;
        }
    }
    return colors;
}

void TfrmMDIChildData::showHighlightError(const QString& text)
{
    // Painting goes on: the message comes once, after the paint.
    if (m_shownHighlightErrors.contains(text))
        return;
    m_shownHighlightErrors << text;
    // Deferred to the event loop so no modal dialog opens in the middle of a paint.
    QTimer::singleShot(0, this, [text] { DialogService::error(text); });
}

// ---- Repeat history

void TfrmMDIChildData::recordRepeat(QAction* action)
{
    // Newest first. Duplicates are kept, so an action run twice appears twice and is replayed
    // twice.
    RepeatHistory.prepend(action);
    repeatHistoryChanged();
}

void TfrmMDIChildData::repeatHistoryChanged()
{
    // Deleted actions are dropped first. Example: three live entries give "[3]" and the newest
    // entry's text for the last-action button.
    RepeatHistory.removeIf([](const QPointer<QAction>& a) { return a.isNull(); });
    if (RepeatHistory.isEmpty()) {
        actRepeatLastAction->setText(tr("Not Available"));
        actRepeatAllActions->setText(QStringLiteral("[0]"));
    } else {
        actRepeatLastAction->setText(RepeatHistory.first()->text());
        actRepeatAllActions->setText(QStringLiteral("[%1]").arg(RepeatHistory.size()));
    }
    btnRepeatLastAction->setToolTip(repeatLastHint());
    btnRepeatAllActions->setToolTip(repeatAllHint());
    updateAction(actRepeatLastAction);
    updateAction(actRepeatAllActions);
    updateAction(actRepeatClear);
}

// Example: entries "&Print" and "Mark &Paid" give "Repeat last actions:" followed by "Print" and
// "Mark Paid", one per line, from repeatAllHint; this hint uses only the newest, "Print".
QString TfrmMDIChildData::repeatLastHint() const
{
    for (const auto& a : RepeatHistory)
        if (a)
            return tr("Repeat last action:") + u'\n' + withoutAccelerators(a->text());
    return {};
}

QString TfrmMDIChildData::repeatAllHint() const
{
    QString hint;
    for (const auto& a : RepeatHistory)
        if (a)
            hint += u'\n' + withoutAccelerators(a->text());
    return hint.isEmpty() ? QString() : tr("Repeat last actions:") + hint;
}

bool TfrmMDIChildData::runReplay(QAction* action)
{
    // Replaying makes the gate skip recording and flag failures; the flag is cleared again when
    // this scope ends, even on an exception.
    const FlagScope replaying(Replaying);
    m_replayFailed = false;
    // An action explicitly disabled by its rule ignores trigger(), so the gate never runs and the
    // result is true; callers check isEnabled first.
    action->trigger();
    return !m_replayFailed;
}

void TfrmMDIChildData::RepeatLastAction()
{
    RepeatHistory.removeIf([](const QPointer<QAction>& a) { return a.isNull(); });
    if (RepeatHistory.isEmpty())
        return;
    // Its rule is run first, so the check below reflects the current selection and dataset.
    QAction* action = RepeatHistory.first();
    updateAction(action);
    if (!action->isEnabled()) {
        DialogService::error(tr("Action ") + action->text() + tr(" is disabled!"));
        return;
    }
    runReplay(action);
}

void TfrmMDIChildData::RepeatAllActions()
{
    RepeatHistory.removeIf([](const QPointer<QAction>& a) { return a.isNull(); });
    // The loop works on a copy, so replayed handlers that change RepeatHistory do not disturb it.
    const QList<QPointer<QAction>> entries = RepeatHistory;
    // Every entry is checked before any of them runs: one disabled entry shows its message and
    // nothing is replayed.
    for (const auto& a : entries) {
        updateAction(a);
        if (!a->isEnabled()) {
            DialogService::error(tr("Action ") + a->text() + tr(" is disabled!"));
            return;
        }
    }
    // Oldest last, as recorded; the first failure ends the replay (its message was shown).
    for (const auto& a : entries)
        if (a && !runReplay(a))
            return;
}

void TfrmMDIChildData::ClearRepeatHistory()
{
    RepeatHistory.clear();
    repeatHistoryChanged();
}

bool TfrmMDIChildData::viewKey(QKeyEvent* event) const
{
    // Only the keypad modifier is allowed. Examples: Shift+F11 gives false, keypad Enter gives
    // true, and the main keyboard's plus gives false, since it comes without the keypad modifier.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (mods != Qt::NoModifier)
        return false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F11)
        return true;
    return key == Qt::Key_Plus && event->modifiers().testFlag(Qt::KeypadModifier);
}

bool TfrmMDIChildData::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Only key press, release and shortcut-override events are handled here; all others go to the
    // base class filter.
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::KeyRelease)
        return TfrmMDIChildBase::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter is application-wide, so events for widgets outside this view go to the base
    // filter.
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return TfrmMDIChildBase::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!viewKey(key))
        return false;
    // Enter, F11 and keypad plus belong to the view: no shortcut and no control gets them.
    event->accept();
    if (type == QEvent::KeyPress) {
        // Keypad plus replays the whole history; Return, Enter and F11 replay the last action.
        // Only presses trigger: each repeated press of a held key triggers again, and releases are
        // swallowed.
        QAction* action = key->key() == Qt::Key_Plus ? actRepeatAllActions : actRepeatLastAction;
        updateAction(action);
        action->trigger();
    }
    return true;
}

// ---- Base actions

void TfrmMDIChildData::actAddExecute()
{
    if (!EditDialog)
        return;
    // An invalid key and true ask the dialog for a new record. After OK the data is refreshed in
    // full and the custom sort is dropped.
    if (EditDialog->Execute(QVariant(), true) == TfrmEditBase::ResultOk)
        RefreshData(false);
}

void TfrmMDIChildData::actEditExecute()
{
    if (!EditDialog || !adsMaster->isActive() || adsMaster->isEmpty())
        return;
    QVariant key;
    // The key of the current row; it stays invalid when the key field does not exist.
    if (auto f = adsMaster->findField(KeyFieldName))
        key = f->value();
    const int result = EditDialog->Execute(key, false);
    // A dialog that asks for a full refresh gets one whatever its result, and the custom sort is
    // dropped. Otherwise any result other than cancel refreshes only the current record, which in
    // this class does nothing.
    if (EditDialog->NeedsFullRefresh())
        RefreshData(false);
    else if (result != TfrmEditBase::ResultCancel)
        RefreshCurrentRecord();
}

void TfrmMDIChildData::actDeleteExecute()
{
    if (!DialogService::question(tr("Delete?"), tr("Really Delete?")))
        return;
    if (!adsMaster->isActive() || adsMaster->isEmpty())
        return;
    // Only the master's current row is deleted, whatever the selection count; the confirmation is
    // asked before the dataset is checked.
    const QString keyText = adsMaster->fieldByName(KeyFieldName).asString().trimmed();
    // Keys are numbers; anything else never reaches the statement.
    qint64 key = 0;
    try {
        // sqlInteger must accept the whole text, for example "42"; the statement then uses
        // QString::number of the parsed value, never the field text itself.
        key = sqlInteger(keyText);
    } catch (const HbError&) {
        DialogService::error(tr("Cannot delete: the key value \"%1\" is not a number.").arg(keyText));
        return;
    }
    BeforeDeleteRecord(keyText);
    // The table and key field names go through sqlObjectName. If execute throws, the row stays in
    // the grid and the gate reports the error.
    m_session->execute(QStringLiteral("Delete From %1 Where %2=%3")
                           .arg(sqlObjectName(TableName), sqlObjectName(KeyFieldName), QString::number(key)));
    // The row leaves the fetched rows without a new query.
    adsMaster->removeCurrentRow();
    updateActions();
}

void TfrmMDIChildData::actClearGridLayoutExecute()
{
    if (!DialogService::question(tr("Do you want to remove previous Saved Grid Information?")))
        return;
    try {
        // The stored layout group is removed and written out at once. Any exception from the
        // settings store is ignored, and the message below appears either way.
        auto settings = desktop::programSettings();
        settings->remove(gridLayoutGroup(this, gridMain));
        settings->sync();
        // The current layout is not written back when the view closes; the next start shows the default.
        gridMain->setLayoutPersistence(false);
    } catch (...) {
    }
    DialogService::information(tr("The Default Grid Layout Will Be Applied When You Start This Application Again!"));
}

} // namespace hb
