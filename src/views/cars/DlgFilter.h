// The filter dialog: one page, chosen by the caller, that asks for the values of a filter.
//
//   page  caption               returns
//   0     "Lookup Value"        key() and display() of a row of the caller's lookup query (KEY, DISPLAY)
//   1, 3  "Lookup Range","Range" "Not Implemented" (Cancel)
//   2     "Value"               value(): the text typed, upper-cased
//   4     "Date"                value(): "DD-MMM-YYYY", or "null" when no date is set
//   5     "Date Range"          fromText(), toText() as "DD-MMM-YYYY"; YTD / MTD / Last Month / Custom
//   6     "SQL Where"           value(): the memo's text
//   7     "DateTime"            value(): "DD-MMM-YYYY HH:NN:SS"
//   8     "Statistical"         fromText(), toText() and status(): "0" Entered, "1" Sold, "2" No Sold
//   9     "Domain"              key(), display() of a domain of the caller's query, and fromText(), toText()
//   10    "DateTime and Date"   value(): the date-time; value2(): a date, "KEEP" or "CLEAR"
//
// Use:
//     TdlgFilter dlg(session->socket(), this);
//     dlg.preparePage(TdlgFilter::DateRange, tr("Filter Dialog"));
//     if (dlg.run() == QDialog::Accepted) ... dlg.fromText(), dlg.toText() ...
// A page number outside 0..10 is a programming error ("Bad Filter Dialog Selection Value").
#pragma once

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QStackedWidget;

namespace hb {

class ClientSocket;

class TdlgFilter : public QDialog
{
    Q_OBJECT
public:
    enum Page
    {
        LookupValue = 0,
        LookupRange = 1,
        Value = 2,
        Range = 3,
        Date = 4,
        DateRange = 5,
        SqlWhere = 6,
        DateTime = 7,
        Statistical = 8,
        Domain = 9,
        DateTimeAndDate = 10,
        PageCount = 11
    };
    enum RangePreset
    {
        Ytd,
        Mtd,
        LastMonth,
        Custom
    };
    enum DateChoice
    {
        SetNew,
        KeepCurrent,
        ClearCurrent
    };

    static QString defaultLookupSql()
    {
        return QStringLiteral("Select Abbreviation As Key, State As Display from State");
    }
    static QString defaultSqlWhere();
    static QString pageCaption(int page);

    // socket: the connection the lookup pages (0 and 9) query on.
    explicit TdlgFilter(ClientSocket* socket, QWidget* parent = nullptr);

    // Shows exactly this page, titled by the caller; labelText goes to the label of pages 0, 2 and 9.
    // Raises (and asserts in debug builds) "Bad Filter Dialog Selection Value" for a page outside 0..10.
    void preparePage(int page, const QString& title, const QString& labelText = {});
    int page() const { return m_page; }

    // Inputs (set after preparePage, before run).
    // Pages 0 and 9: the lookup query (columns KEY and DISPLAY; page 0 has a default), run when the
    // dialog runs (HbError with the server's text when it fails).
    void setLookupSql(const QString& sql);
    void loadLookup();
    // Pages 5, 8, 9: the from/to texts that prefill the pickers (today when a text does not parse).
    void setRange(const QString& from, const QString& to);
    // Page 8: the status preset ("0", "1" or "2").
    void setStatus(const QString& status);
    // "Today" for the date presets (tests pin it; the real dialog uses the current date).
    void setToday(const QDate& today);

    // Loads the lookup rows and runs the dialog through the dialogue service. Pages 1 and 3 show
    // "Not Implemented" and return Rejected without opening.
    int run();

    // Results.
    QString key() const;
    QString display() const;
    QString value() const;
    QString value2() const;
    QString fromText() const;
    QString toText() const;
    QString status() const;

    // Controls, for keyboard use and scripted tests.
    QComboBox* lookupCombo() const { return m_lookup; }
    QLineEdit* valueEdit() const { return m_value; }
    QCheckBox* dateSet() const { return m_dateSet; }
    QDateEdit* dateEdit() const { return m_date; }
    QDateEdit* fromEdit() const;
    QDateEdit* toEdit() const;
    QPlainTextEdit* sqlMemo() const { return m_sql; }
    QDateTimeEdit* dateTimeEdit() const;
    QComboBox* statusCombo() const { return m_status; }
    QComboBox* domainCombo() const { return m_domain; }
    QDateEdit* secondDateEdit() const { return m_secondDate; }
    // Presets of the range page shown (5, 8 or 9).
    void choosePreset(RangePreset preset);
    RangePreset preset() const;
    void chooseDateChoice(DateChoice choice);
    DateChoice dateChoice() const;

private:
    struct RangeControls
    {
        QDateEdit* from = nullptr;
        QDateEdit* to = nullptr;
        QButtonGroup* presets = nullptr;
    };
    QWidget* buildRange(QWidget* parent, RangeControls& range, bool withPresets);
    void applyPreset(RangeControls& range, int preset);
    const RangeControls* activeRange() const;
    RangeControls* activeRange();
    void fillCombo(QComboBox* combo, const QString& sql);

    QPointer<ClientSocket> m_socket;
    QString m_lookupSql;
    QStackedWidget* m_pages;
    int m_page = -1;
    QDate m_today;
    bool m_settingRange = false;
    QLabel* m_lookupLabel = nullptr;
    QComboBox* m_lookup = nullptr;
    QLabel* m_valueLabel = nullptr;
    QLineEdit* m_value = nullptr;
    QCheckBox* m_dateSet = nullptr;
    QDateEdit* m_date = nullptr;
    RangeControls m_range;       // page 5
    RangeControls m_statRange;   // page 8
    RangeControls m_domainRange; // page 9
    QPlainTextEdit* m_sql = nullptr;
    QDateTimeEdit* m_dateTime = nullptr;
    QComboBox* m_status = nullptr;
    QLabel* m_domainLabel = nullptr;
    QComboBox* m_domain = nullptr;
    QDateTimeEdit* m_pairDateTime = nullptr;
    QButtonGroup* m_choice = nullptr;
    QDateEdit* m_secondDate = nullptr;
};

} // namespace hb
