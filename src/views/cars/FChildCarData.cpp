/*
 * Runs a car list view: it builds the Find and Sub Filter drop-downs and a clickable filter label
 * above the grid, and turns each find (prompt, lookup dialog, value page or grid selection) into a
 * CarFilter through DoFilter and ApplyFilter. When the view has a MasterSqlTemplate, the filter
 * becomes a where text and the master query is rebuilt and reopened. Otherwise it becomes a
 * client-side test on the open dataset, and MasterOpened installs that test again after every
 * fetch. Before each open, the Security and SubFilter macros are set on the master statement, and
 * sub-filter entries swap the SubFilter macro and refresh. Remembered keys, the last CarID and the
 * copy separator live in one function-local static that every car list of the session shares.
 */
#include "FChildCarData.h"

#include "DlgFilter.h"
#include "DlgMRUPrompt.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"
#include "security/ksSecurity.h"
#include "session/DMainBASE.h"
#include "session/QueryConventions.h"
#include "session/SqlText.h"
#include "shell/DialogService.h"
#include "shell/TcwUser.h"
#include "shell/UCL.h"
#include "shell/frame/FMainBase.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace hb {

namespace {

// Application-wide state of the car lists of this session.
struct CarListState
{
    // Sorted on every set by setRememberedKeys; duplicates are kept, and one view's Remember
    // enables Remembered Items in every other view.
    QStringList rememberedKeys;
    // Set only from an accepted CarID prompt; F3 filters on it again.
    QString lastCarId;
    // The last separator accepted in Copy Selected Items; empty stands for a line break.
    QString copySeparator;
};

// Built on first call and shared by every car list, so all views read and write the same fields.
CarListState& carListState()
{
    static CarListState state;
    return state;
}

QString plainCaption(const QString& caption)
{
    // Works on a copy, because remove changes the string in place; "Fin&d" becomes "Find".
    return QString(caption).remove(u'&');
}

// Hints for the Sub Filter button: the short one goes to the tooltip, the long one to the status
// tip and What's This.
const QString kSubFilterHint = QStringLiteral("Category Filter");
const QString kSubFilterLongHint =
    QStringLiteral("This combo lets you filter the items on this page according to preset categories");

// BGR colour value as a QColor.
QColor bgr(quint32 v)
{
    // Takes the low byte as red, the next as green and the third as blue; for example 0x00FF8000
    // gives red 0, green 128, blue 255.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

} // namespace

// ---- TSubFilterMenuItem

TSubFilterMenuItem::TSubFilterMenuItem(const QString& caption, const QString& whereText, const QString& hint,
                                       QObject* parent)
    : QAction(caption, parent), WhereText(whereText), m_hint(hint)
{
    // Both tips are set once from hint(), so a later change of the text does not update them.
    setToolTip(this->hint());
    setStatusTip(this->hint());
}

QString TSubFilterMenuItem::hint() const
{
    // With no hint given, the caption without its ampersands serves as the hint.
    return m_hint.isEmpty() ? plainCaption(text()) : m_hint;
}

// ---- Application-wide state

QStringList TfrmChildCarData::RememberedKeys()
{
    // Returns a copy, so callers cannot change the shared list through it.
    return carListState().rememberedKeys;
}

void TfrmChildCarData::setRememberedKeys(const QStringList& keys)
{
    // Sorts a copy with QString's ordering, which is case-sensitive and compares character codes.
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    carListState().rememberedKeys = sorted;
}

QString TfrmChildCarData::LastCarID()
{
    return carListState().lastCarId;
}

void TfrmChildCarData::setLastCarID(const QString& carId)
{
    // Stored as given, without any check.
    carListState().lastCarId = carId;
}

QString TfrmChildCarData::LastCopySeparator()
{
    // Empty until the first accepted Copy Selected Items.
    return carListState().copySeparator;
}

// ---- Creation

TfrmChildCarData::TfrmChildCarData(TdmMainBASE* session, QWidget* parent) : TfrmMDIChildData(session, parent)
{
    setProperty(TSecurity::kVehicleListProperty, true);
    // CarID is this view's key field name, used by the selection finds, Remember, Copy and the
    // single-row refresh.
    KeyFieldName = QStringLiteral("CarID");
    // The first statement fetches rows with RowNum below 51. Its condition sits on its own line
    // starting with "Where", the shape that the pattern in RefreshCurrentRecord cuts at.
    adsMaster->setSql(
        QStringLiteral("Select CC.*, current_date as current_date \nfrom VW_CARTRACK CC\nWhere RowNum <51"));
    // Multi-select is what lets the Selected, Not Selected, Remember and Copy actions work on
    // several rows.
    gridMain->setMultiSelect(true);
    // Must come first: buildFindMenu adds to PopMenu and mnuAction after buildFilterControls has
    // created PopMenu.
    buildFilterControls();
    buildFindMenu();
}

TfrmChildCarData::~TfrmChildCarData()
{
    // The grid and the datasets are destroyed after this view's members: nothing they announce on their
    // way out may reach the view.
    disconnect(gridMain, nullptr, this, nullptr);
    disconnect(adsMaster, nullptr, this, nullptr);
    disconnect(adsDetail, nullptr, this, nullptr);
    // The actions go while the base still knows them.
    delete ActionList1;
    // Cleared so that nothing running later reaches the deleted list through the member.
    ActionList1 = nullptr;
}

void TfrmChildCarData::buildFilterControls()
{
    // Reuses the panel's horizontal layout if it has one; otherwise it creates one with no
    // margins.
    auto* layout = qobject_cast<QHBoxLayout*>(pnlTopInside->layout());
    if (!layout) {
        layout = new QHBoxLayout(pnlTopInside);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    // Both drop-downs are also menus of the view's menu bar, reachable from the keyboard, and each has a
    // name a screen reader reads out while it is open.
    PopMenu = new QMenu(QStringLiteral("Fin&d"), this);
    PopMenu->setObjectName(QStringLiteral("PopMenu"));
    PopMenu->setAccessibleName(QStringLiteral("Find"));
    // Entry visibility depends on the columns of the current rows, so it is worked out each time
    // the menu opens.
    connect(PopMenu, &QMenu::aboutToShow, this, &TfrmChildCarData::aboutToShowFindMenu);
    btnFilter = new QToolButton(pnlTopInside);
    btnFilter->setObjectName(QStringLiteral("btnFilter"));
    btnFilter->setText(QStringLiteral("Find..."));
    btnFilter->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // InstantPopup opens the menu on any click, so the button has no action of its own.
    btnFilter->setPopupMode(QToolButton::InstantPopup);
    btnFilter->setMenu(PopMenu);

    popSubFilter = new QMenu(QStringLiteral("&Sub Filter"), this);
    popSubFilter->setObjectName(QStringLiteral("popSubFilter"));
    popSubFilter->setAccessibleName(QStringLiteral("Sub Filter"));
    // Lets the hints of the sub-filter entries show as tooltips.
    popSubFilter->setToolTipsVisible(true);
    btnSubFilter = new QToolButton(pnlTopInside);
    btnSubFilter->setObjectName(QStringLiteral("btnSubFilter"));
    btnSubFilter->setText(QStringLiteral("Sub Filter..."));
    btnSubFilter->setToolTip(kSubFilterHint);
    btnSubFilter->setStatusTip(kSubFilterLongHint);
    btnSubFilter->setWhatsThis(kSubFilterLongHint);
    btnSubFilter->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnSubFilter->setPopupMode(QToolButton::InstantPopup);
    btnSubFilter->setMenu(popSubFilter);

    lblFilter = new QLabel(pnlTopInside);
    lblFilter->setObjectName(QStringLiteral("lblFilter"));
    lblFilter->setAutoFillBackground(true);
    lblFilter->setMargin(4);
    lblFilter->setCursor(Qt::PointingHandCursor);
    // Clicking the label clears the filter; eventFilter catches the left-button release.
    lblFilter->installEventFilter(this);

    // The same QMenu objects serve both the tool buttons and the menu bar, so entries added later
    // appear in both.
    MainMenu1->addMenu(PopMenu);
    MainMenu1->addMenu(popSubFilter);

    layout->addWidget(btnFilter);
    layout->addWidget(btnSubFilter);
    layout->addWidget(lblFilter);
    // Gives the label its first caption and the no-filter background.
    showFilterLabel();
}

void TfrmChildCarData::buildFindMenu()
{
    const QString find = QStringLiteral("Find");
    using U = ActionUpdate;

    // Called with every argument empty and type 0, it drops the current filter.
    itmFindNone = PopMenu->addAction(QStringLiteral("&None"), this, [this] { ApplyFilter({}, {}, {}, 0, 0); });
    itmFindNone->setObjectName(QStringLiteral("itmFindNone"));
    PopMenu->addSeparator();

    // F4 prompts for a CarID. The action's text serves as both the prompt's caption and its title.
    actFindCarID = newAction(QStringLiteral("actFindCarID"), QStringLiteral("CarID..."), find, QKeySequence(Qt::Key_F4),
                             0, [this] { FindByPrompt(TagCarID, actFindCarID->text()); });
    setUpdateRule(actFindCarID, U::Dataset);
    actFindLastCarID = newAction(QStringLiteral("actFindLastCarID"), QStringLiteral("Last CarID"), find,
                                 QKeySequence(Qt::Key_F3), 0, [this] { FindLastCarID(); });
    // F3 stays available even when the view has no rows open.
    setUpdateRule(actFindLastCarID, U::Always);
    actFindCarVIN =
        newAction(QStringLiteral("actFindCarVIN"), QStringLiteral("VIN..."), find, QKeySequence(Qt::SHIFT | Qt::Key_F4),
                  0, [this] { FindByPrompt(TagVIN, actFindCarVIN->text()); });
    setUpdateRule(actFindCarVIN, U::Dataset);
    actFindStockNo =
        newAction(QStringLiteral("actFindStockNo"), QStringLiteral("Cust Stock #..."), find,
                  QKeySequence(Qt::CTRL | Qt::Key_F), 0, [this] { FindByPrompt(TagStockNo, actFindStockNo->text()); });
    setUpdateRule(actFindStockNo, U::Dataset);
    PopMenu->addAction(actFindCarID);
    PopMenu->addAction(actFindLastCarID);
    PopMenu->addAction(actFindCarVIN);
    PopMenu->addAction(actFindStockNo);
    PopMenu->addSeparator();

    // These entries are plain menu actions with no shortcut. The caption is captured by value and
    // reused as the prompt caption, and aboutToShowFindMenu hides them when their column is
    // absent.
    auto promptEntry = [this](const QString& name, const QString& caption, int tag) {
        QAction* a = PopMenu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, tag, caption] { FindByPrompt(tag, caption); });
        return a;
    };
    itmFindSeller = promptEntry(QStringLiteral("itmFindSeller"), QStringLiteral("Seller..."), TagSeller);
    itmFindSellerType =
        promptEntry(QStringLiteral("itmFindSellerType"), QStringLiteral("Seller Type..."), TagSellerType);
    itmFindOrganization =
        promptEntry(QStringLiteral("itmFindOrganization"), QStringLiteral("Organization (Buyer)..."), TagOrganization);
    // Purchased By picks a buyer in the lookup dialog instead of a typed prompt.
    itmFindPurchasedBy =
        PopMenu->addAction(QStringLiteral("Cars Purchased By..."), this, [this] { FindPurchasedBy(); });
    itmFindPurchasedBy->setObjectName(QStringLiteral("itmFindPurchasedBy"));

    // Unlike the other finds, this action carries TagDomainID as its tag argument.
    actFindByDomainID = newAction(QStringLiteral("actFindByDomainID"), QStringLiteral("DomainID..."), find, {},
                                  TagDomainID, [this] { FindByPrompt(TagDomainID, actFindByDomainID->text()); });
    actFindByDomainID->setToolTip(QStringLiteral("Find By DomainID"));
    actFindByDomainID->setStatusTip(QStringLiteral("Find By DomainID"));
    // Hidden unless the security model shows it to the user.
    actFindByDomainID->setVisible(false);
    setUpdateRule(actFindByDomainID, U::Dataset);
    // The menu entry runs the action (and so its gate); it is shown while the action is visible and the
    // rows have the column.
    itmFindDomainID = PopMenu->addAction(actFindByDomainID->text(), this, [this] { actFindByDomainID->trigger(); });
    itmFindDomainID->setObjectName(QStringLiteral("itmFindDomainID"));
    // The label and tooltip are copied once; later changes to the action's text or tooltip do not
    // reach this entry.
    itmFindDomainID->setToolTip(actFindByDomainID->toolTip());
    PopMenu->addSeparator();

    actFindSelectedItems = newAction(QStringLiteral("actFindSelectedItems"), QStringLiteral("Selected Items"), find, {},
                                     0, [this] { FindSelectedItems(); });
    // Selected, Not Selected, Remember and Copy share the AtLeastOne rule.
    setUpdateRule(actFindSelectedItems, U::AtLeastOne);
    actFindNotSelectedItems = newAction(QStringLiteral("actFindNotSelectedItems"), QStringLiteral("Not Selected Items"),
                                        find, {}, 0, [this] { FindNotSelectedItems(); });
    setUpdateRule(actFindNotSelectedItems, U::AtLeastOne);
    actFindRememberedItems = newAction(QStringLiteral("actFindRememberedItems"), QStringLiteral("Remembered Items"),
                                       find, {}, 0, [this] { FindRememberedItems(); });
    // Enabled only while the session-wide remembered list has keys.
    setUpdateRule(actFindRememberedItems, [](QAction*) { return !RememberedKeys().isEmpty(); });
    PopMenu->addAction(actFindSelectedItems);
    PopMenu->addAction(actFindNotSelectedItems);
    PopMenu->addAction(actFindRememberedItems);

    // Column searches through the filter dialog's Value page; derived views put them into their menus.
    auto valueSearch = [this, find](const QString& name, const QString& caption, const QString& column,
                                    const QString& label) {
        QAction* a = newAction(name, caption, find, {}, 0, [this, column, label] { FindByValuePage(column, label); });
        // Enabled only while the action is visible, the master is open and the rows have the
        // column. None of these actions is added to PopMenu here.
        setUpdateRule(a, [this, column](QAction* act) {
            return act->isVisible() && adsMaster->isActive() && adsMaster->fieldIndex(column) >= 0;
        });
        return a;
    };
    actFindBuyerBank = valueSearch(QStringLiteral("actFindBuyerBank"), QStringLiteral("Buyer Bank Info..."),
                                   QStringLiteral("buyer_bank"), QStringLiteral("Buyer Bank Info"));
    actFindSellerBank = valueSearch(QStringLiteral("actFindSellerBank"), QStringLiteral("Seller Bank Info..."),
                                    QStringLiteral("seller_bank"), QStringLiteral("Seller Bank Info"));
    actFindMake = valueSearch(QStringLiteral("actFindMake"), QStringLiteral("Find By Make..."), QStringLiteral("make"),
                              QStringLiteral("Make"));
    actFindModel = valueSearch(QStringLiteral("actFindModel"), QStringLiteral("Find Model..."), QStringLiteral("model"),
                               QStringLiteral("Model"));

    // Remember and Copy go under a separator at the end of the Action menu, not into Find.
    actRememberSelected = newAction(QStringLiteral("actRememberSelected"), QStringLiteral("Remember Selected Items"),
                                    QStringLiteral("Action"), {}, 0, [this] { RememberSelectedItems(); });
    setUpdateRule(actRememberSelected, U::AtLeastOne);
    actCopySelected = newAction(QStringLiteral("actCopySelected"), QStringLiteral("Copy Selected Items"),
                                QStringLiteral("Action"), {}, 0, [this] { CopySelectedItems(); });
    setUpdateRule(actCopySelected, U::AtLeastOne);
    mnuAction->addSeparator();
    mnuAction->addAction(actRememberSelected);
    mnuAction->addAction(actCopySelected);
}

void TfrmChildCarData::aboutToShowFindMenu()
{
    // When the dataset is closed, has() is false for every column, so all column-dependent entries
    // are hidden.
    const bool open = adsMaster->isActive();
    auto has = [&](const char* column) { return open && adsMaster->fieldIndex(QString::fromLatin1(column)) >= 0; };
    itmFindSeller->setVisible(has("Seller"));
    itmFindSellerType->setVisible(has("Seller_Type"));
    itmFindOrganization->setVisible(has("Organization"));
    // The DomainID entry needs both the column and the security-controlled visibility of its
    // action.
    itmFindDomainID->setVisible(has("DomainID") && actFindByDomainID->isVisible());
    // Refreshes the enabled states before the menu shows.
    updateActions();
}

// ---- Filters

CarFilter TfrmChildCarData::currentFilter() const
{
    // A snapshot of the filter members; MasterOpened uses it to rebuild the client test after a
    // fetch.
    CarFilter f;
    f.type = FilterType;
    f.field = FilterField;
    f.value1 = FilterValue1;
    f.value2 = FilterValue2;
    f.dateFrom = FilterDateFrom;
    f.dateTo = FilterDateTo;
    f.caption = FilterCaption;
    return f;
}

bool TfrmChildCarData::clientFilterOn() const
{
    // A client filter is on exactly when the dataset is filtered; with the server path it is
    // switched off.
    return adsMaster->isFiltered();
}

void TfrmChildCarData::ApplyFilter(const QString& field, const QString& value1, const QString& caption, int minLength,
                                   int filterType, const QString& value2)
{
    // The selection is cleared first, because filtering changes which rows exist.
    gridMain->clearRowSelection();
    CarFilter f;
    QString where;
    // Chooses the path: a view with a MasterSqlTemplate filters on the server, any other view
    // filters in the client.
    const bool serverSide = !MasterSqlTemplate.isEmpty();
    try {
        // make, sqlNumber and whereText may throw HbError; the catch below turns any of them into
        // an empty filter.
        f = CarFilter::make(field, value1, caption, minLength, filterType, value2);
        // For example, a VIN entry of "1H" with minLength 3 shows the message; the filter returned
        // by make is still applied.
        if (f.tooShort)
            DialogService::information(CarFilter::tooShortMessage(minLength), {}, this);
        // Numeric comparisons take numbers only, in the client as on the server.
        if (f.type == CarFilter::Equals || f.type == CarFilter::AtMost)
            sqlNumber(f.value1);
        // A where text is built only for an active server filter, bounded by the user's domain.
        if (serverSide && f.isActive())
            where = f.whereText(cwUser().domainId());
    } catch (const HbError& e) {
        // After an error the message is shown and the filter becomes None, so the earlier filter
        // is dropped rather than kept.
        DialogService::error(e.message(), {}, this);
        f = CarFilter::make({}, {}, {}, 0, CarFilter::None, {});
        where.clear();
    }
    // The members are stored on both the success and the error path, so the label and MasterOpened
    // always see the filter that was applied.
    FilterValue1 = f.value1;
    FilterValue2 = f.value2;
    FilterField = f.field;
    FilterType = f.type;
    FilterDateFrom = f.dateFrom;
    FilterDateTo = f.dateTo;
    FilterCaption = f.caption;
    UCL::debugLog(QStringLiteral("ApplyFilter"), windowTitle() + QStringLiteral(": ") + FilterCaption);

    // Server path: the client filter goes off, the statement becomes template plus where, and the
    // master reopens.
    if (serverSide && f.isActive()) {
        adsMaster->setFiltered(false);
        adsMaster->close();
        adsMaster->setSql(MasterSqlTemplate + where);
        try {
            openMaster();
        } catch (const HbError& e) {
            // The rows stay closed until the next query succeeds.
            DialogService::error(e.message(), {}, this);
        }
    } else {
        // Client path: filtering is switched off first so that the new test replaces the old one,
        // and it is switched back on only for an active filter.
        adsMaster->setFiltered(false);
        if (f.isActive()) {
            adsMaster->setFilter(f.clientTest(*adsMaster));
            adsMaster->setFiltered(true);
        }
    }
    // Both paths end here: label, current-row selection, row counts, then filterApplied for
    // listeners.
    showFilterLabel();
    gridMain->selectCurrentRow();
    ShowRowCounts();
    emit filterApplied();
}

void TfrmChildCarData::DoFilter(int tag, const QString& value, const QString& value2)
{
    // Maps a find tag to a column, a minimum length and a comparison. For example, TagVIN searches
    // VIN with Contains and a minimum of 3, while PurchasedBy and DomainID use Equals with a
    // minimum of 1. Any other tag clears the filter.
    switch (tag) {
    case TagCarID:
        ApplyFilter(QStringLiteral("CarID"), value, {}, 3, CarFilter::Equals, value2);
        break;
    case TagVIN:
        ApplyFilter(QStringLiteral("VIN"), value, {}, 3, CarFilter::Contains, value2);
        break;
    case TagStockNo:
        ApplyFilter(QStringLiteral("CustStockNo"), value, {}, 3, CarFilter::Contains, value2);
        break;
    case TagSeller: {
        // The Locate list names the seller's column Owner.
        const bool locate = windowTitle().compare(QStringLiteral("Locate"), Qt::CaseInsensitive) == 0;
        ApplyFilter(locate ? QStringLiteral("Owner") : QStringLiteral("Seller"), value, {}, 3, CarFilter::Contains,
                    value2);
        break;
    }
    case TagSellerType:
        ApplyFilter(QStringLiteral("Seller_Type"), value, {}, 3, CarFilter::Contains, value2);
        break;
    case TagOrganization:
        ApplyFilter(QStringLiteral("Organization"), value, {}, 3, CarFilter::Contains, value2);
        break;
    case TagPurchasedBy:
        ApplyFilter(QStringLiteral("Sale_User"), value, {}, 1, CarFilter::Equals, value2);
        break;
    case TagDomainID:
        ApplyFilter(QStringLiteral("DomainID"), value, {}, 1, CarFilter::Equals, value2);
        break;
    case TagUserName:
        ApplyFilter(QStringLiteral("username"), value, {}, 3, CarFilter::Contains, value2);
        break;
    case TagEMailUser:
        ApplyFilter(QStringLiteral("email_user"), value, {}, 3, CarFilter::Contains, value2);
        break;
    default:
        ApplyFilter({}, {}, {}, 0, CarFilter::None);
        break;
    }
}

void TfrmChildCarData::showFilterLabel()
{
    // Shows the filter caption as text, tooltip and accessible name, so an empty caption leaves a
    // blank label.
    lblFilter->setText(FilterCaption);
    lblFilter->setToolTip(FilterCaption);
    lblFilter->setAccessibleName(QStringLiteral("Filter: ") + FilterCaption);
    QPalette p = lblFilter->palette();
    // An active filter paints the label in kActiveFilterColor; with no filter the label takes the
    // view's button colour.
    p.setColor(QPalette::Window,
               FilterType != CarFilter::None ? bgr(kActiveFilterColor) : palette().color(QPalette::Button));
    lblFilter->setPalette(p);
}

void TfrmChildCarData::clearFilterLabelClicked()
{
    ApplyFilter({}, {}, {}, 0, CarFilter::None);
}

bool TfrmChildCarData::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on the label clears the filter, and returning true consumes the
    // event; everything else goes to the base.
    if (watched == lblFilter && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        clearFilterLabelClicked();
        return true;
    }
    return TfrmMDIChildData::eventFilter(watched, event);
}

// ---- Sub-filters

TSubFilterMenuItem* TfrmChildCarData::AddSubFilter(const QString& caption, const QString& whereText,
                                                   SubFilterHandler onClick, QObject* owner,
                                                   TSubFilterMenuItem* parentEntry, const QString& hint)
{
    // Entries go into the top-level Sub Filter menu, or into the submenu of parentEntry. That
    // submenu is created on first use and parented to popSubFilter, so it is deleted along with
    // it.
    QMenu* menu = popSubFilter;
    if (parentEntry) {
        menu = parentEntry->menu<QMenu*>();
        if (!menu) {
            menu = new QMenu(popSubFilter);
            menu->setToolTipsVisible(true);
            parentEntry->setMenu(menu);
        }
    }
    // A caption of "-" makes a separator that has no where text and no click connection.
    const bool separator = caption == QStringLiteral("-");
    auto* item = new TSubFilterMenuItem(caption, separator ? QString() : whereText, hint, menu);
    // Numbered from the top-level menu's action count at the time, so the third top-level entry
    // added is itmSubFilter2.
    item->setObjectName(QStringLiteral("itmSubFilter%1").arg(popSubFilter->actions().size()));
    if (separator) {
        item->setSeparator(true);
    } else if (onClick) {
        // A custom handler runs in the owner's context, so the connection ends when the owner is
        // destroyed.
        connect(item, &QAction::triggered, owner ? owner : this, [item, onClick] { onClick(item); });
    } else {
        // Without a handler, a click applies the entry's own where text.
        connect(item, &QAction::triggered, this, [this, item] { ApplySubFilter(item); });
    }
    menu->addAction(item);
    return item;
}

QList<TSubFilterMenuItem*> TfrmChildCarData::subFilterEntries() const
{
    QList<TSubFilterMenuItem*> out;
    // Only top-level, non-separator TSubFilterMenuItems are returned; entries inside submenus and
    // plain actions are skipped.
    for (QAction* a : popSubFilter->actions())
        if (auto* s = qobject_cast<TSubFilterMenuItem*>(a); s && !s->isSeparator())
            out.append(s);
    return out;
}

void TfrmChildCarData::setSubFilterButton(TSubFilterMenuItem* entry)
{
    // Records the active entry and makes the button show its caption and hint.
    m_activeSubFilter = entry;
    btnSubFilter->setText(entry->text());
    btnSubFilter->setToolTip(entry->hint());
}

void TfrmChildCarData::ApplySubFilter(TSubFilterMenuItem* entry)
{
    if (!entry)
        return;
    // The button follows the choice even when the statement has no SubFilter parameter.
    setSubFilterButton(entry);
    // A statement without a SubFilter parameter has nothing to swap, so nothing is re-queried.
    if (!adsMaster->hasParam(QStringLiteral("SubFilter")))
        return;
    // An entry with empty where text changes only the button; no refresh happens, and the grid
    // still gets focus.
    if (!entry->WhereText.isEmpty()) {
        SetMasterMacro(QStringLiteral("SubFilter"), entry->WhereText);
        try {
            RefreshData(true);
        } catch (const HbError& e) {
            DialogService::error(e.message(), {}, this);
        }
        ShowRowCounts();
    }
    gridMain->setFocus();
}

// ---- Query conventions

void TfrmChildCarData::SetMasterMacro(const QString& name, const QString& text)
{
    // Macros are set only on a statement that declares the parameter; any other name is ignored
    // without error.
    if (adsMaster->hasParam(name))
        adsMaster->setMacro(name, text);
}

QString TfrmChildCarData::GetSecurityMacro() const
{
    // The security macro restricts the DomainID column to what domainFilter allows.
    return domainFilter(QStringLiteral("DomainID"), false);
}

void TfrmChildCarData::BeforeMasterOpen()
{
    // Runs the base first, then sets the Security macro on every open, including reopens.
    TfrmMDIChildData::BeforeMasterOpen();
    SetMasterMacro(QStringLiteral("Security"), GetSecurityMacro());
    // The default SubFilter is chosen only until layouts are loaded; after that, the active
    // entry's macro stays in place.
    if (LayoutLoaded)
        return;
    const QList<TSubFilterMenuItem*> entries = subFilterEntries();
    // With no sub-filter entries, the button is hidden and the statement gets kDefaultSubFilter.
    if (entries.isEmpty()) {
        btnSubFilter->hide();
        SetMasterMacro(QStringLiteral("SubFilter"), QString::fromLatin1(kDefaultSubFilter));
        return;
    }
    // The first top-level entry becomes the default; if its where text is empty, kDefaultSubFilter
    // is used instead.
    TSubFilterMenuItem* first = entries.first();
    setSubFilterButton(first);
    SetMasterMacro(QStringLiteral("SubFilter"),
                   first->WhereText.isEmpty() ? QString::fromLatin1(kDefaultSubFilter) : first->WhereText);
}

void TfrmChildCarData::MasterOpened()
{
    TfrmMDIChildData::MasterOpened();
    // The client filter stays through every fetch: it is tested again on the new rows.
    if (FilterType != CarFilter::None && MasterSqlTemplate.isEmpty()) {
        // The test is rebuilt from the stored filter members against the newly fetched rows.
        adsMaster->setFiltered(false);
        adsMaster->setFilter(currentFilter().clientTest(*adsMaster));
        adsMaster->setFiltered(true);
    }
    // Selects the current row only when nothing is selected and rows exist, so an existing
    // selection survives the fetch.
    if (gridMain->selectedCount() == 0 && !adsMaster->isEmpty())
        gridMain->selectCurrentRow();
    ShowRowCounts();
}

void TfrmChildCarData::LoadAllGridLayouts()
{
    // The All entry is added once, before the base loads its layouts.
    if (!AllSubFilter)
        AllSubFilter = AddSubFilter(QStringLiteral("All"), QString::fromLatin1(kDefaultSubFilter));
    // A privileged dialog is looked for only when the view has no EditDialog; the version here
    // returns null, so EditDialog and actEdit stay unchanged.
    if (!EditDialog && privilegedEditUser()) {
        if (TfrmEditBase* dialog = privilegedEditDialog()) {
            EditDialog = dialog;
            actEdit->setVisible(true);
        }
    }
    TfrmMDIChildData::LoadAllGridLayouts();
    // Every view except Users applies All, which sets the default SubFilter macro and refreshes.
    if (windowTitle().compare(QStringLiteral("Users"), Qt::CaseInsensitive) != 0)
        ApplySubFilter(AllSubFilter);
}

TfrmEditBase* TfrmChildCarData::privilegedEditDialog()
{
    // The vehicle QA edit dialog is not part of the program yet; views keep their own EditDialog.
    return nullptr;
}

bool TfrmChildCarData::privilegedEditUser()
{
    // Privileged users are those in the Managers list or with an admin role name.
    return TSecurity::inUserList(TSecurity::UserList::Managers) || TSecurity::isAdminRoleName(cwUser().role());
}

void TfrmChildCarData::activateView()
{
    TfrmMDIChildData::activateView();
    // On activation the counts show the full total, even while a client filter is on.
    if (adsMaster->isActive())
        ShowRowCounts(true);
}

// ---- Row counts

void TfrmChildCarData::ShowRowCounts(bool allRows)
{
    // A closed dataset counts as 0 rows.
    const qint64 total = adsMaster->isActive() ? adsMaster->totalRecordCount() : 0;
    // With a client filter passing 12 of 50 rows, the counts are (12, 50); otherwise they are (50,
    // -1), with -1 standing for no second count.
    if (!allRows && clientFilterOn()) {
        const qint64 passing = adsMaster->recordCount();
        m_rowCountText = TfrmMainBase::rowCounterText(passing, total);
        if (TfrmMainBase* w = mainWindow())
            w->setRowCount(passing, total);
    } else {
        m_rowCountText = TfrmMainBase::rowCounterText(total, -1);
        if (TfrmMainBase* w = mainWindow())
            w->setRowCount(total, -1);
    }
}

// ---- Re-reading one vehicle

void TfrmChildCarData::RefreshCurrentRecord()
{
    // Does nothing when there is no open, non-empty master.
    if (!adsMaster->isActive() || adsMaster->isEmpty())
        return;
    // Server path: the whole filtered query is reopened and the cursor goes back to the remembered
    // key.
    if (!MasterSqlTemplate.isEmpty()) {
        RememberCurrentKey();
        adsMaster->close();
        openMaster();
        ReturnToRememberedKey();
    } else {
        const QString keyField = GetKeyFieldName();
        const std::optional<Field> key = adsMaster->findField(keyField);
        // With no key field, or a null key, there is nothing to re-read.
        if (!key || key->isNull())
            return;
        const QString keyText = key->asString();
        bool numeric = false;
        // A key that parses as a number, such as "1234", is written as a number; any other key,
        // such as "AB12", is quoted.
        keyText.toDouble(&numeric);
        const QString keySql = numeric ? sqlNumberText(keyText) : sqlQuote(keyText);
        // The list's statement up to its first condition line, for the one vehicle only.
        const QString sql = adsMaster->sql();
        // Compiled once; it matches the first line break followed by "where ", ignoring case. The
        // constructor's statement is cut before "\nWhere RowNum <51", and a where line on the key
        // column is appended.
        static const QRegularExpression whereLine(QStringLiteral("(\\r\\n|\\n|\\r)where "),
                                                  QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = whereLine.match(sql);
        const QString base = m.hasMatch() ? sql.left(m.capturedStart()) : sql;
        adsMaster->refreshRowFrom(base + QStringLiteral("\nwhere ") + sqlObjectName(keyField) + u'=' + keySql);
    }
    // The detail rows are refreshed on both paths.
    RefreshDetail();
}

// ---- Find entries

std::optional<QString> TfrmChildCarData::PromptForValue(int tag, const QString& caption)
{
    const QString c = plainCaption(caption);
    // The section is the tag number, so each find keeps its own history; the title reads, for
    // example, "Enter CarID...".
    return TdlgMRUPrompt::prompt(QStringLiteral("Enter ") + c, c, QString::number(tag), {}, this);
}

void TfrmChildCarData::FindByPrompt(int tag, const QString& caption)
{
    const std::optional<QString> v = PromptForValue(tag, caption);
    if (!v)
        return;
    // The CarID is saved before filtering, so F3 can repeat it even if this filter fails.
    if (tag == TagCarID)
        setLastCarID(*v);
    DoFilter(tag, *v);
}

void TfrmChildCarData::FindLastCarID()
{
    // With no saved CarID, F3 acts like F4 and prompts.
    if (LastCarID().isEmpty())
        FindByPrompt(TagCarID, actFindCarID->text());
    else
        DoFilter(TagCarID, LastCarID());
}

QString TfrmChildCarData::buyerLookupSql()
{
    // Lists organisations as Display with UserID as Key, limited to the user's domain and sorted
    // without regard to case.
    return QStringLiteral("Select Organization As Display,  UserID As Key from Users where Organization is not null "
                          "and ") +
           domainFilter(QStringLiteral("domainid"), false) + QStringLiteral(" Order By Upper(Display)");
}

TdlgFilter* TfrmChildCarData::newFilterDialog()
{
    // With no session, the dialog gets a null socket.
    return new TdlgFilter(session() ? session()->socket() : nullptr, this);
}

void TfrmChildCarData::FindPurchasedBy()
{
    // The unique_ptr deletes the dialog on every return path, including after an error.
    std::unique_ptr<TdlgFilter> dlg(newFilterDialog());
    try {
        dlg->preparePage(TdlgFilter::LookupValue, QStringLiteral("Buyer Filter"), QStringLiteral("Buyer"));
        dlg->setLookupSql(buyerLookupSql());
        if (dlg->run() != QDialog::Accepted)
            return;
    } catch (const HbError& e) {
        DialogService::error(e.message(), {}, this);
        return;
    }
    // The chosen buyer's key filters Sale_User with Equals.
    DoFilter(TagPurchasedBy, dlg->key());
}

void TfrmChildCarData::FindByValuePage(const QString& column, const QString& label)
{
    std::unique_ptr<TdlgFilter> dlg(newFilterDialog());
    dlg->preparePage(TdlgFilter::Value, label, label);
    if (dlg->run() != QDialog::Accepted)
        return;
    // The entered value is searched with Contains in the given column, with a minimum length of 3.
    ApplyFilter(column, dlg->value(), {}, 3, CarFilter::Contains);
}

QStringList TfrmChildCarData::selectedKeyTexts()
{
    QStringList keys;
    const int col = adsMaster->fieldIndex(GetKeyFieldName());
    // Without the key column there are no keys, so the callers filter on an empty list.
    if (col < 0)
        return keys;
    // Takes the key column's display text for each selected grid row.
    for (int row : gridMain->selectedRowNumbers())
        keys.append(adsMaster->displayText(row, col));
    return keys;
}

void TfrmChildCarData::FindSelectedItems()
{
    // Keys are joined with commas, such as "1001,1002", and compared as SelectedRows with a
    // minimum length of 1.
    ApplyFilter(GetKeyFieldName(), selectedKeyTexts().join(u','), {}, 1, CarFilter::SelectedRows);
}

void TfrmChildCarData::FindNotSelectedItems()
{
    QStringList keys;
    const int col = adsMaster->fieldIndex(GetKeyFieldName());
    if (col >= 0) {
        // Collects the key of every row the grid does not show as selected, among the dataset's
        // current rows.
        for (int row = 0; row < adsMaster->recordCount(); ++row)
            if (!gridMain->isRowSelected(row))
                keys.append(adsMaster->displayText(row, col));
    }
    ApplyFilter(GetKeyFieldName(), keys.join(u','), {}, 1, CarFilter::NotSelectedRows);
}

void TfrmChildCarData::FindRememberedItems()
{
    // Filters on the session-wide remembered keys, so keys remembered in another car list apply
    // here too.
    ApplyFilter(GetKeyFieldName(), RememberedKeys().join(u','), {}, 1, CarFilter::SavedStockNos);
}

void TfrmChildCarData::RememberSelectedItems()
{
    // Replaces the remembered list; it does not add to it.
    setRememberedKeys(selectedKeyTexts());
}

void TfrmChildCarData::CopySelectedItems()
{
    // The prompt opens with the last separator filled in; Cancel copies nothing and keeps the
    // stored separator.
    const std::optional<QString> sep = DialogService::getText(QStringLiteral("Copy Items to Clipboard"),
                                                              QStringLiteral("Separator (blank means RETURN)"),
                                                              carListState().copySeparator, QLineEdit::Normal, this);
    if (!sep)
        return;
    // Stored even when empty, so the next prompt also starts blank.
    carListState().copySeparator = *sep;
    // Blank means one key per line; a separator of ", " gives "1001, 1002".
    const QString joiner = sep->isEmpty() ? QStringLiteral("\n") : *sep;
    QGuiApplication::clipboard()->setText(selectedKeyTexts().join(joiner));
}

} // namespace hb
