/*
 * Builds a stacked dialog with one page per kind of filter value and returns each page's answer as
 * text. The constructor creates every page in page-number order, so a page's number is also its
 * index in the stack. preparePage must pick the page before run, which loads any lookup rows and
 * then shows the dialog. Pages 5, 8 and 9 share one date-range builder, and activeRange maps the
 * current page to its range controls so the range setters and getters act on whichever page is
 * shown. m_settingRange is raised while code sets range dates, so only hand edits switch a preset
 * back to Custom.
 */
#include "DlgFilter.h"

#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/DateTimeUtil.h"
#include "platform/middleware/HbError.h"
#include "platform/middleware/TextCase.h"
#include "shell/DialogService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace hb {

namespace {

const char* const kBadPage = "Bad Filter Dialog Selection Value";
// These formats only control what the pickers display; the texts handed back come from the
// datetime mask formatters.
const QString kDateFormat = QStringLiteral("dd-MMM-yyyy");
const QString kDateTimeFormat = QStringLiteral("dd-MMM-yyyy hh:mm:ss");

// Every date picker in the dialog is built here, so all of them open a calendar and show the same
// format.
QDateEdit* newDateEdit(QWidget* parent, const QString& name, const QString& accessibleName)
{
    auto* e = new QDateEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(accessibleName);
    e->setCalendarPopup(true);
    e->setDisplayFormat(kDateFormat);
    return e;
}

// A caller's date text, or today when it does not parse.
QDate dateOrToday(const QString& text, const QDate& today)
{
    // The text is trimmed before parsing; an empty text or one that does not parse gives today.
    if (auto dt = datetime::parseMask(text.trimmed()))
        return dt->date();
    return today;
}

// A page: a group titled with the page's caption.
QGroupBox* newPage(QStackedWidget* pages, int page)
{
    // The object name carries the page number, e.g. page 5 becomes "tsPage5". Pages must be added
    // in page-number order because preparePage selects them by stack index.
    auto* box = new QGroupBox(TdlgFilter::pageCaption(page), pages);
    box->setObjectName(QStringLiteral("tsPage%1").arg(page));
    pages->addWidget(box);
    return box;
}

} // namespace

QString TdlgFilter::pageCaption(int page)
{
    static const char* const captions[PageCount] = {
        "Lookup Value",     "Lookup Range", "Value",    "Range",       "Date",
        "Date Range",       "SQL Where",    "DateTime", "Statistical", "Domain",
        "DateTime and Date"};
    // A number outside the table gives an empty caption instead of reading past the array.
    return page >= 0 && page < PageCount ? QString::fromLatin1(captions[page]) : QString();
}

QString TdlgFilter::defaultSqlWhere()
{
    // The first clause keeps today's invoices. The examples sit inside a block comment, so they
    // stay in the text without changing the query.
    return QStringLiteral("Where Trunc(current_date)=Trunc(BuyerInvoice_date)\n"
                          "/* Examples:\n"
                          "Where Upper(Make) Like '%FORD%'\n"
                          "Where Trunc(Sale_Date) >= To_Date('01-JAN-2026','DD-MON-YYYY')\n"
                          "Where CarID in (200001, 200002)\n"
                          "Where Closed=99 And Trunc(Date_SaleApproved) >= Trunc(current_date)-7\n"
                          "*/");
}

TdlgFilter::TdlgFilter(ClientSocket* socket, QWidget* parent)
    : QDialog(parent), m_socket(socket), m_today(QDate::currentDate())
{
    setObjectName(QStringLiteral("dlgFilter"));
    auto* layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    // 0 Lookup Value
    {
        auto* box = newPage(m_pages, LookupValue);
        auto* l = new QVBoxLayout(box);
        m_lookupLabel = new QLabel(box);
        m_lookup = new QComboBox(box);
        m_lookup->setObjectName(QStringLiteral("cbLookup"));
        m_lookupLabel->setBuddy(m_lookup);
        l->addWidget(m_lookupLabel);
        l->addWidget(m_lookup);
        l->addStretch();
    }
    // 1 Lookup Range, 3 Range: placeholders
    auto notImplemented = [this](int page) {
        auto* box = newPage(m_pages, page);
        auto* l = new QVBoxLayout(box);
        l->addWidget(new QLabel(QStringLiteral("Not Implemented"), box));
    };
    notImplemented(LookupRange);
    // 2 Value
    {
        auto* box = newPage(m_pages, Value);
        auto* l = new QVBoxLayout(box);
        m_valueLabel = new QLabel(box);
        m_value = new QLineEdit(box);
        m_value->setObjectName(QStringLiteral("edValue"));
        m_valueLabel->setBuddy(m_value);
        l->addWidget(m_valueLabel);
        l->addWidget(m_value);
        l->addStretch();
    }
    notImplemented(Range);
    // 4 Date
    {
        auto* box = newPage(m_pages, Date);
        auto* l = new QHBoxLayout(box);
        m_dateSet = new QCheckBox(QStringLiteral("&Date:"), box);
        m_dateSet->setObjectName(QStringLiteral("cbDateSet"));
        // Checked by default. Unticking it disables the picker and makes value() return "null".
        m_dateSet->setChecked(true);
        m_date = newDateEdit(box, QStringLiteral("dtDate"), QStringLiteral("Date"));
        m_date->setDate(m_today);
        connect(m_dateSet, &QCheckBox::toggled, m_date, &QWidget::setEnabled);
        l->addWidget(m_dateSet);
        l->addWidget(m_date);
        l->addStretch();
    }
    // 5 Date Range
    {
        auto* box = newPage(m_pages, DateRange);
        auto* l = new QVBoxLayout(box);
        l->addWidget(buildRange(box, m_range, true));
        l->addStretch();
    }
    // 6 SQL Where
    {
        auto* box = newPage(m_pages, SqlWhere);
        auto* l = new QVBoxLayout(box);
        m_sql = new QPlainTextEdit(box);
        m_sql->setObjectName(QStringLiteral("memoSql"));
        m_sql->setAccessibleName(QStringLiteral("SQL Where"));
        m_sql->setTabChangesFocus(true);
        m_sql->setPlainText(defaultSqlWhere());
        l->addWidget(m_sql);
    }
    // 7 DateTime
    {
        auto* box = newPage(m_pages, DateTime);
        auto* l = new QHBoxLayout(box);
        // Starts at today's date with the current clock time.
        m_dateTime = new QDateTimeEdit(QDateTime(m_today, QTime::currentTime()), box);
        m_dateTime->setObjectName(QStringLiteral("dtDateTime"));
        m_dateTime->setAccessibleName(QStringLiteral("Date and time"));
        m_dateTime->setDisplayFormat(kDateTimeFormat);
        m_dateTime->setCalendarPopup(true);
        l->addWidget(m_dateTime);
        l->addStretch();
    }
    // 8 Statistical
    {
        auto* box = newPage(m_pages, Statistical);
        auto* l = new QVBoxLayout(box);
        l->addWidget(buildRange(box, m_statRange, true));
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("&Status:"), box);
        m_status = new QComboBox(box);
        m_status->setObjectName(QStringLiteral("cbStatus"));
        // The item data, not the caption, is what status() returns and what setStatus() matches.
        m_status->addItem(QStringLiteral("Entered"), QStringLiteral("0"));
        m_status->addItem(QStringLiteral("Sold"), QStringLiteral("1"));
        m_status->addItem(QStringLiteral("No Sold"), QStringLiteral("2"));
        label->setBuddy(m_status);
        row->addWidget(label);
        row->addWidget(m_status);
        row->addStretch();
        l->addLayout(row);
        l->addStretch();
    }
    // 9 Domain
    {
        auto* box = newPage(m_pages, Domain);
        auto* l = new QVBoxLayout(box);
        m_domainLabel = new QLabel(QStringLiteral("Domain"), box);
        m_domain = new QComboBox(box);
        m_domain->setObjectName(QStringLiteral("cbDomain"));
        m_domainLabel->setBuddy(m_domain);
        l->addWidget(m_domainLabel);
        l->addWidget(m_domain);
        // The domain page's range has no presets, so its presets pointer stays null and the preset
        // code checks for that.
        l->addWidget(buildRange(box, m_domainRange, false));
        l->addStretch();
    }
    // 10 DateTime and Date
    {
        auto* box = newPage(m_pages, DateTimeAndDate);
        auto* l = new QVBoxLayout(box);
        m_pairDateTime = new QDateTimeEdit(QDateTime(m_today, QTime::currentTime()), box);
        m_pairDateTime->setObjectName(QStringLiteral("dtPairDateTime"));
        m_pairDateTime->setAccessibleName(QStringLiteral("Date and time"));
        m_pairDateTime->setDisplayFormat(kDateTimeFormat);
        m_pairDateTime->setCalendarPopup(true);
        l->addWidget(m_pairDateTime);
        auto* choices = new QHBoxLayout;
        m_choice = new QButtonGroup(box);
        const char* const names[] = {"Set New", "Keep Current", "Clear Current"};
        for (int i = 0; i < 3; ++i) {
            auto* b = new QRadioButton(QString::fromLatin1(names[i]), box);
            b->setObjectName(QStringLiteral("rbChoice%1").arg(i));
            m_choice->addButton(b, i);
            choices->addWidget(b);
        }
        l->addLayout(choices);
        m_secondDate = newDateEdit(box, QStringLiteral("dtSecondDate"), QStringLiteral("Date"));
        // The lowest date stands for "no date" and shows blank.
        m_secondDate->setMinimumDate(QDate(1899, 12, 30));
        m_secondDate->setSpecialValueText(QStringLiteral(" "));
        l->addWidget(m_secondDate);
        l->addStretch();
        // Each radio button's id is its DateChoice value, so a click passes straight to
        // chooseDateChoice.
        connect(m_choice, &QButtonGroup::idClicked, this, [this](int id) { chooseDateChoice(DateChoice(id)); });
        // Starts on Keep Current, which also blanks and disables the second date.
        chooseDateChoice(KeepCurrent);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QWidget* TdlgFilter::buildRange(QWidget* parent, RangeControls& range, bool withPresets)
{
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    range.from = newDateEdit(w, QStringLiteral("dtFrom"), QStringLiteral("From"));
    range.to = newDateEdit(w, QStringLiteral("dtTo"), QStringLiteral("To"));
    // Both ends start at m_today, with Custom checked further down because no preset has been
    // applied yet.
    range.from->setDate(m_today);
    range.to->setDate(m_today);
    form->addRow(QStringLiteral("&From:"), range.from);
    form->addRow(QStringLiteral("&To:"), range.to);
    l->addLayout(form);
    if (withPresets) {
        auto* row = new QHBoxLayout;
        range.presets = new QButtonGroup(w);
        const char* const names[] = {"YTD", "MTD", "Last Month", "Custom"};
        // Each button's id equals its RangePreset value (0 YTD, 1 MTD, 2 Last Month, 3 Custom);
        // applyPreset and preset() rely on this.
        for (int i = 0; i < 4; ++i) {
            auto* b = new QRadioButton(QString::fromLatin1(names[i]), w);
            b->setObjectName(QStringLiteral("rbPreset%1").arg(i));
            range.presets->addButton(b, i);
            row->addWidget(b);
        }
        range.presets->button(Custom)->setChecked(true);
        row->addStretch();
        l->addLayout(row);
        // The lambdas keep a pointer to a RangeControls member of this dialog, which also owns the
        // connections.
        RangeControls* r = &range;
        connect(range.presets, &QButtonGroup::idClicked, this, [this, r](int id) { applyPreset(*r, id); });
        // A date changed by hand makes the range a custom one.
        auto toCustom = [this, r] {
            // Without this guard, the setDate calls made by applyPreset and setRange would fire
            // dateChanged and flip the chosen preset back to Custom.
            if (!m_settingRange)
                r->presets->button(Custom)->setChecked(true);
        };
        connect(range.from, &QDateEdit::dateChanged, this, toCustom);
        connect(range.to, &QDateEdit::dateChanged, this, toCustom);
    }
    return w;
}

void TdlgFilter::applyPreset(RangeControls& range, int preset)
{
    QDate from, to;
    // Worked cases for today = 15-Mar-2026: YTD gives 01-Jan-2026..15-Mar-2026, MTD gives
    // 01-Mar-2026..15-Mar-2026, and Last Month gives 01-Feb-2026..28-Feb-2026.
    switch (preset) {
    case Ytd:
        from = QDate(m_today.year(), 1, 1);
        to = m_today;
        break;
    case Mtd:
        from = QDate(m_today.year(), m_today.month(), 1);
        to = m_today;
        break;
    case LastMonth: {
        // addMonths(-1) on the first of January gives the first of December of the previous year,
        // so the year rolls over.
        const QDate first = QDate(m_today.year(), m_today.month(), 1).addMonths(-1);
        from = first;
        // daysInMonth minus one steps from the first day to the last, e.g. a 31-day January gives
        // the 31st.
        to = first.addDays(first.daysInMonth() - 1);
        break;
    }
    // Custom, or any other id, leaves the dates as they are and only marks the range as custom.
    default:
        if (range.presets)
            range.presets->button(Custom)->setChecked(true);
        return;
    }
    m_settingRange = true;
    range.from->setDate(from);
    range.to->setDate(to);
    m_settingRange = false;
    // The domain range has no preset buttons, so there is nothing to check there.
    if (range.presets)
        range.presets->button(preset)->setChecked(true);
}

const TdlgFilter::RangeControls* TdlgFilter::activeRange() const
{
    // Only pages 5, 8 and 9 have a range. Every other page, including an unprepared dialog (page
    // -1), gets null.
    switch (m_page) {
    case DateRange:
        return &m_range;
    case Statistical:
        return &m_statRange;
    case Domain:
        return &m_domainRange;
    default:
        return nullptr;
    }
}

TdlgFilter::RangeControls* TdlgFilter::activeRange()
{
    // Reuses the const lookup and then drops const. This holds because the members it points to
    // belong to this non-const object.
    return const_cast<RangeControls*>(std::as_const(*this).activeRange());
}

void TdlgFilter::preparePage(int page, const QString& title, const QString& labelText)
{
    // The check runs before anything changes, so a bad number leaves the previous page and title
    // in place.
    if (page < 0 || page >= PageCount) {
        Q_ASSERT_X(false, "TdlgFilter::preparePage", kBadPage);
        throw HbError(QString::fromLatin1(kBadPage));
    }
    m_page = page;
    setWindowTitle(title);
    m_pages->setCurrentIndex(page);
    switch (page) {
    case LookupValue:
        m_lookupLabel->setText(labelText);
        // The ampersand marks the label's mnemonic and is removed for the accessible name, e.g.
        // "&State" becomes "State".
        m_lookup->setAccessibleName(QString(labelText).remove(u'&'));
        break;
    case Value:
        m_valueLabel->setText(labelText);
        m_value->setAccessibleName(QString(labelText).remove(u'&'));
        m_value->setFocus();
        break;
    case Domain:
        // An empty label keeps the domain label's current text, which starts as "Domain".
        if (!labelText.isEmpty())
            m_domainLabel->setText(labelText);
        m_domain->setAccessibleName(m_domainLabel->text().remove(u'&'));
        break;
    default:
        break;
    }
    // Pages differ in size, so the dialog is resized to fit the page now shown.
    adjustSize();
}

void TdlgFilter::fillCombo(QComboBox* combo, const QString& sql)
{
    // The old items are cleared first, so loading again does not append the rows a second time.
    combo->clear();
    ClientDataset ds(m_socket.data());
    ds.setSql(sql);
    ds.open();
    // Columns are found by name, so the query must alias them as KEY and DISPLAY, as
    // defaultLookupSql does. A missing column raises before any item is added.
    const int keyCol = ds.fieldIndex(QStringLiteral("KEY"));
    const int displayCol = ds.fieldIndex(QStringLiteral("DISPLAY"));
    if (keyCol < 0 || displayCol < 0)
        throw HbError(QStringLiteral("The lookup query has no KEY and DISPLAY columns"));
    for (ds.first(); !ds.eof(); ds.next())
        combo->addItem(ds.field(displayCol).asString(), ds.field(keyCol).asString());
    ds.close();
}

void TdlgFilter::setLookupSql(const QString& sql)
{
    // The query is only stored here; it runs in loadLookup when the dialog runs.
    m_lookupSql = sql;
}

void TdlgFilter::loadLookup()
{
    // Page 0 falls back to defaultLookupSql when no query was set. Page 9 has no fallback, and
    // other pages load nothing.
    if (m_page == LookupValue)
        fillCombo(m_lookup, m_lookupSql.isEmpty() ? defaultLookupSql() : m_lookupSql);
    else if (m_page == Domain)
        fillCombo(m_domain, m_lookupSql);
}

void TdlgFilter::setRange(const QString& from, const QString& to)
{
    // Does nothing on pages without a range, so it has to follow preparePage.
    RangeControls* r = activeRange();
    if (!r)
        return;
    // The guard stops these coded changes from switching the presets to Custom; whichever preset
    // was checked before stays checked.
    m_settingRange = true;
    r->from->setDate(dateOrToday(from, m_today));
    r->to->setDate(dateOrToday(to, m_today));
    m_settingRange = false;
}

void TdlgFilter::setStatus(const QString& status)
{
    // Matches against the item data ("0", "1" or "2"). A value that matches none leaves the
    // current choice.
    const int i = m_status->findData(status.trimmed());
    if (i >= 0)
        m_status->setCurrentIndex(i);
}

void TdlgFilter::setToday(const QDate& today)
{
    // Affects only later presets and date fallbacks. Pickers built by the constructor keep the
    // date they already show.
    m_today = today;
}

void TdlgFilter::choosePreset(RangePreset preset)
{
    // Ignored on pages without a range. On page 9 the dates change, but there are no buttons to
    // mark.
    if (RangeControls* r = activeRange())
        applyPreset(*r, preset);
}

TdlgFilter::RangePreset TdlgFilter::preset() const
{
    const RangeControls* r = activeRange();
    // A page without a range, and page 9 with no preset buttons, always report Custom.
    if (!r || !r->presets)
        return Custom;
    return RangePreset(r->presets->checkedId());
}

void TdlgFilter::chooseDateChoice(DateChoice choice)
{
    // Checks the radio button itself, so the choice can be set from code as well as by a click.
    m_choice->button(choice)->setChecked(true);
    if (choice == SetNew) {
        m_secondDate->setEnabled(true);
        // Set New proposes the date two days after the date-time picker's date, e.g. 10-Mar-2026
        // gives 12-Mar-2026.
        m_secondDate->setDate(m_pairDateTime->date().addDays(2));
    } else {
        // The minimum date is the blank "no date" value, so the other two choices show an empty,
        // disabled second date.
        m_secondDate->setDate(m_secondDate->minimumDate());
        m_secondDate->setEnabled(false);
    }
}

TdlgFilter::DateChoice TdlgFilter::dateChoice() const
{
    return DateChoice(m_choice->checkedId());
}

QDateEdit* TdlgFilter::fromEdit() const
{
    const RangeControls* r = activeRange();
    return r ? r->from : nullptr;
}

QDateEdit* TdlgFilter::toEdit() const
{
    const RangeControls* r = activeRange();
    return r ? r->to : nullptr;
}

QDateTimeEdit* TdlgFilter::dateTimeEdit() const
{
    // Only page 10 uses the paired picker. Every other page gets the page-7 picker, including
    // pages that have no date-time.
    return m_page == DateTimeAndDate ? m_pairDateTime : m_dateTime;
}

int TdlgFilter::run()
{
    // A dialog whose page was never prepared cannot run.
    if (m_page < 0) {
        Q_ASSERT_X(false, "TdlgFilter::run", kBadPage);
        throw HbError(QString::fromLatin1(kBadPage));
    }
    if (m_page == LookupRange || m_page == Range) {
        // The dialog itself never opens for the placeholder pages. result() is set too, so a
        // caller that reads it also sees Rejected.
        DialogService::information(QStringLiteral("Not Implemented"), windowTitle(), parentWidget());
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    // The lookup query runs before the dialog shows, so a failing query raises HbError and the
    // dialog does not open.
    loadLookup();
    return DialogService::exec(this);
}

QString TdlgFilter::key() const
{
    // Every page except 9 reads the page-0 combo, so key() and display() return page-0 results
    // even on unrelated pages.
    const QComboBox* c = m_page == Domain ? m_domain : m_lookup;
    // When no row is current, e.g. after an empty lookup result, the key is empty.
    return c->currentIndex() >= 0 ? c->currentData().toString() : QString();
}

QString TdlgFilter::display() const
{
    const QComboBox* c = m_page == Domain ? m_domain : m_lookup;
    return c->currentIndex() >= 0 ? c->currentText() : QString();
}

QString TdlgFilter::value() const
{
    switch (m_page) {
    case Value:
        // The page-2 text goes through upperText before it is returned.
        return upperText(m_value->text());
    case Date:
        // An unticked Date box gives the word "null" instead of a date.
        return m_dateSet->isChecked() ? datetime::formatDateMask(m_date->date()) : QStringLiteral("null");
    case SqlWhere:
        return m_sql->toPlainText();
    case DateTime:
        return datetime::formatDateTimeMask(m_dateTime->dateTime());
    case DateTimeAndDate:
        return datetime::formatDateTimeMask(m_pairDateTime->dateTime());
    case LookupValue:
    case Domain:
        // The lookup pages return the chosen row's key, the same as key().
        return key();
    default:
        // Range and status pages return nothing here; their results come from fromText, toText and
        // status.
        return {};
    }
}

QString TdlgFilter::value2() const
{
    // Only page 10 has a second value.
    if (m_page != DateTimeAndDate)
        return {};
    switch (dateChoice()) {
    case SetNew:
        return datetime::formatDateMask(m_secondDate->date());
    case ClearCurrent:
        return QStringLiteral("CLEAR");
    default:
        // Keep Current, or no checked choice at all, gives "KEEP".
        return QStringLiteral("KEEP");
    }
}

QString TdlgFilter::fromText() const
{
    const RangeControls* r = activeRange();
    // Empty on pages without a range; otherwise the picker's date passed through the date mask.
    return r ? datetime::formatDateMask(r->from->date()) : QString();
}

QString TdlgFilter::toText() const
{
    const RangeControls* r = activeRange();
    return r ? datetime::formatDateMask(r->to->date()) : QString();
}

QString TdlgFilter::status() const
{
    // Only page 8 has a status. Elsewhere the result is empty even though the combo still holds a
    // choice.
    return m_page == Statistical ? m_status->currentData().toString() : QString();
}

} // namespace hb
