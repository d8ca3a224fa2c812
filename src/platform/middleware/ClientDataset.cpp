/*
 * Runs SQL through a ClientSocket, holds the fetched rows in a RowStore, and lets callers browse,
 * filter, sort and edit them. The store keeps rows in store order. m_visible lists the store
 * indexes that pass the filter, in ascending order, and m_cur is a position in that list. m_rowIds
 * gives each store row an id that never repeats, and bookmarks use these ids. Field is only a
 * dataset pointer plus a column index: reads go through currentCell and writes through
 * setEditCell, so field setters work only in Edit or Insert state. post turns the edit buffer into
 * an Update or Insert statement keyed by the prime fields, and moving to another row posts any
 * pending edit first.
 */
#include "ClientDataset.h"

#include "ClientSocket.h"
#include "DateTimeUtil.h"
#include "FilterExpression.h"
#include "HbError.h"
#include "SqlText.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace hb {

using wire::FieldType;

namespace {

// Cell bytes are always decoded as UTF-8, and the explicit size keeps views without a terminating
// zero correct.
QString bytesText(QByteArrayView b)
{
    return QString::fromUtf8(b.data(), b.size());
}

// "123.4500" -> "123.45", "5.000" -> "5": floats read as the shortest text, without going through a double.
QString trimDecimal(QByteArrayView b)
{
    QString t = bytesText(b);
    // Integers such as "100" and exponent forms such as "1.50e3" are returned unchanged, because
    // their trailing zeros are significant.
    if (!t.contains(u'.') || t.contains(u'e') || t.contains(u'E'))
        return t;
    // Removes trailing zeros and then a bare point: "12.500" becomes "12.5", and "7.0" becomes
    // "7".
    qsizetype end = t.size();
    while (end > 0 && t[end - 1] == u'0')
        --end;
    if (end > 0 && t[end - 1] == u'.')
        --end;
    t.truncate(end);
    // ".000" trims to empty and "-.0" trims to "-", so both are reported as "0".
    if (t.isEmpty() || t == u"-")
        return QStringLiteral("0");
    return t;
}

// Builds the display text for a cell. A null cell gives an empty string. A DateTime at exactly
// midnight shows only its date. A Boolean written as t/1/true or f/0/false shows as True or False,
// and any other text passes through as it is.
QString cellText(FieldType type, const CellRef& c)
{
    if (c.null)
        return {};
    switch (type) {
    case FieldType::Float:
        return trimDecimal(c.bytes);
    case FieldType::DateTime:
        if (auto dt = datetime::parseIso(c.bytes))
            return dt->time() == QTime(0, 0) ? datetime::formatDateMask(dt->date()) : datetime::formatDateTimeMask(*dt);
        return bytesText(c.bytes);
    case FieldType::Boolean:
        if (c.bytes == "t" || c.bytes == "1" || c.bytes == "true")
            return QStringLiteral("True");
        if (c.bytes == "f" || c.bytes == "0" || c.bytes == "false")
            return QStringLiteral("False");
        return bytesText(c.bytes);
    default:
        return bytesText(c.bytes);
    }
}

// Whitespace is trimmed first. Text that does not parse, infinity and NaN all give nullopt, so
// callers never see a non-finite value.
std::optional<double> parseDouble(QByteArrayView b)
{
    bool ok = false;
    const double d = QByteArray(b.data(), b.size()).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// A plain identifier starts with a letter or underscore and then has only letters, digits, _, $ or
// #. Such names go into SQL unquoted.
bool isPlainIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*$"));
    return re.match(name).hasMatch();
}

// Any other name is double-quoted, with inner quotes doubled: a name with a space and a quote,
// such as my "col", becomes "my ""col""".
QString columnSql(const QString& name)
{
    if (isPlainIdentifier(name))
        return name;
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

} // namespace

// ---------------------------------------------------------------------------------------------- Field

QString Field::name() const
{
    // Column metadata is read from the dataset on each call, so a Field follows whatever columns
    // the dataset holds at that moment.
    return m_ds->m_columns.at(m_index).name;
}

FieldType Field::type() const
{
    return m_ds->m_columns.at(m_index).type;
}

bool Field::isNull() const
{
    // currentCell reads the edit buffer while a record is being edited, so isNull and the as*
    // readers see values that are not yet posted.
    return m_ds->currentCell(m_index).null;
}

QString Field::asString() const
{
    return cellText(type(), m_ds->currentCell(m_index));
}

qint64 Field::asInteger() const
{
    // Null and blank cells give 0 rather than an error. A DateTime gives its whole serial day (the
    // floor), and a Boolean gives 1 only for t, 1 or true.
    const CellRef c = m_ds->currentCell(m_index);
    if (c.null)
        return 0;
    const QByteArray t = QByteArray(c.bytes.data(), c.bytes.size()).trimmed();
    if (t.isEmpty())
        return 0;
    switch (type()) {
    case FieldType::Boolean:
        return (t == "t" || t == "1" || t == "true") ? 1 : 0;
    case FieldType::DateTime:
        if (auto dt = datetime::parseIso(t))
            return qint64(std::floor(datetime::toSerial(*dt)));
        break;
    default: {
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (ok)
            return v;
        // Integer parsing is tried first. Otherwise the value is read as a double and rounded
        // ("12.6" gives 13), but only below 9.2e18, so that llround stays inside the qint64 range.
        if (auto d = parseDouble(t); d && std::fabs(*d) < 9.2e18)
            return std::llround(*d);
    }
    }
    throw HbError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(t)));
}

double Field::asFloat() const
{
    const CellRef c = m_ds->currentCell(m_index);
    if (c.null)
        return 0.0;
    const QByteArray t = QByteArray(c.bytes.data(), c.bytes.size()).trimmed();
    if (t.isEmpty())
        return 0.0;
    // A DateTime gives its serial value including the fraction of the day, or throws if the text
    // is not ISO. A Boolean never throws: any text other than t, 1 or true gives 0.0.
    if (type() == FieldType::DateTime) {
        if (auto dt = datetime::parseIso(t))
            return datetime::toSerial(*dt);
    } else if (type() == FieldType::Boolean) {
        return (t == "t" || t == "1" || t == "true") ? 1.0 : 0.0;
    } else if (auto d = parseDouble(t)) {
        return *d;
    }
    throw HbError(QStringLiteral("'%1' is not a valid floating point value").arg(QString::fromUtf8(t)));
}

QDateTime Field::asDateTime() const
{
    const CellRef c = m_ds->currentCell(m_index);
    // A null or blank cell gives an invalid QDateTime, not an exception.
    if (c.null || c.bytes.trimmed().isEmpty())
        return {};
    // ISO text is accepted from any column type. After that, numeric columns are read as serial
    // day numbers and all other columns as text in the display date mask.
    if (auto dt = datetime::parseIso(c.bytes.trimmed()))
        return *dt;
    if (type() == FieldType::Integer || type() == FieldType::Float) {
        if (auto d = parseDouble(c.bytes))
            if (QDateTime dt = datetime::fromSerial(*d); dt.isValid())
                return dt;
    } else if (auto dt = datetime::parseMask(bytesText(c.bytes))) {
        return *dt;
    }
    throw HbError(QStringLiteral("'%1' is not a valid date and time").arg(bytesText(c.bytes)));
}

bool Field::asBoolean() const
{
    const CellRef c = m_ds->currentCell(m_index);
    if (c.null)
        return false;
    // The match is case-insensitive and also accepts y/yes/n/no and "-1". Other numbers count as
    // true when non-zero, so "2" gives true, and blank gives false.
    const QByteArray t = QByteArray(c.bytes.data(), c.bytes.size()).trimmed().toLower();
    if (t == "t" || t == "true" || t == "y" || t == "yes" || t == "1" || t == "-1")
        return true;
    if (t == "f" || t == "false" || t == "n" || t == "no" || t == "0" || t.isEmpty())
        return false;
    if (auto d = parseDouble(t))
        return *d != 0.0;
    throw HbError(QStringLiteral("'%1' is not a valid boolean value").arg(QString::fromUtf8(t)));
}

QByteArray Field::asBytes() const
{
    const CellRef c = m_ds->currentCell(m_index);
    return c.null ? QByteArray() : c.bytes.toByteArray();
}

QVariant Field::value() const
{
    // A null cell gives an invalid QVariant. Otherwise the QVariant type follows the column type
    // through the matching as* reader.
    if (isNull())
        return {};
    switch (type()) {
    case FieldType::Integer:
        return asInteger();
    case FieldType::Float:
        return asFloat();
    case FieldType::DateTime:
        return asDateTime();
    case FieldType::Boolean:
        return asBoolean();
    case FieldType::Binary:
        return asBytes();
    default:
        return asString();
    }
}

void Field::setAsString(const QString& v)
{
    const QString t = v.trimmed();
    switch (type()) {
    case FieldType::Integer:
    case FieldType::Float: {
        // For both numeric types, blank input stores null.
        if (t.isEmpty())
            return setNull();
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw HbError(QStringLiteral("'%1' is not a valid number for the field %2").arg(v, name()));
        if (type() == FieldType::Integer) {
            qint64 i = 0;
            bool intOk = false;
            i = t.toLongLong(&intOk);
            m_ds->setEditCell(m_index, QByteArray::number(intOk ? i : std::llround(d)));
        } else {
            // A Float column keeps the trimmed text as the user typed it, so "1.50" is stored as
            // "1.50" and not reformatted.
            m_ds->setEditCell(m_index, t.toLatin1());
        }
        return;
    }
    case FieldType::DateTime: {
        if (t.isEmpty())
            return setNull();
        const auto dt = datetime::parseMask(t);
        if (!dt)
            throw HbError(QStringLiteral("'%1' is not a valid date and time").arg(v));
        // Parsing uses the display mask, and storage goes through setAsDateTime, so the stored
        // format follows the column type.
        return setAsDateTime(*dt);
    }
    case FieldType::Boolean: {
        const QString l = t.toLower();
        if (l.isEmpty())
            return setNull();
        // These tokens are matched after lower-casing and trimming, so " YES " sets true.
        if (l == u"true" || l == u"t" || l == u"1" || l == u"yes" || l == u"y")
            return setAsBoolean(true);
        if (l == u"false" || l == u"f" || l == u"0" || l == u"no" || l == u"n")
            return setAsBoolean(false);
        throw HbError(QStringLiteral("'%1' is not a valid boolean value").arg(v));
    }
    default:
        // Text and other types store the input untrimmed, unlike the branches above.
        m_ds->setEditCell(m_index, v.toUtf8());
    }
}

void Field::setAsInteger(qint64 v)
{
    switch (type()) {
    case FieldType::DateTime:
        // For DateTime columns the integer is read as a serial day number, so whole values fall at
        // midnight.
        return setAsDateTime(datetime::fromSerial(double(v)));
    case FieldType::Boolean:
        return setAsBoolean(v != 0);
    default:
        m_ds->setEditCell(m_index, QByteArray::number(v));
    }
}

void Field::setAsFloat(double v)
{
    // The finiteness check comes before the dispatch, so NaN and infinity are rejected for every
    // column type.
    if (!std::isfinite(v))
        throw HbError(QStringLiteral("Not a finite number for the field %1").arg(name()));
    switch (type()) {
    case FieldType::Integer:
        m_ds->setEditCell(m_index, QByteArray::number(std::llround(v)));
        break;
    case FieldType::DateTime:
        setAsDateTime(datetime::fromSerial(v));
        break;
    case FieldType::Boolean:
        setAsBoolean(v != 0.0);
        break;
    default:
        // Shortest round-trip formatting keeps a stored float such as 0.1 as "0.1" and not a long
        // expansion.
        m_ds->setEditCell(m_index, QByteArray::number(v, 'g', QLocale::FloatingPointShortest));
    }
}

void Field::setAsDateTime(const QDateTime& v)
{
    // A value that datetime::isZero accepts is stored as null for every column type.
    if (datetime::isZero(v))
        return setNull();
    switch (type()) {
    case FieldType::DateTime:
        // DateTime columns store ISO text, which parseIso in the readers and in literal can read
        // back.
        m_ds->setEditCell(m_index, datetime::formatIso(v));
        break;
    case FieldType::Integer:
    case FieldType::Float:
        setAsFloat(datetime::toSerial(v));
        break;
    default:
        // Non-date columns get the display mask text, with only the date when the time is
        // midnight, matching cellText.
        m_ds->setEditCell(
            m_index,
            (v.time() == QTime(0, 0) ? datetime::formatDateMask(v.date()) : datetime::formatDateTimeMask(v)).toUtf8());
    }
}

void Field::setAsBoolean(bool v)
{
    switch (type()) {
    case FieldType::Boolean:
        // Boolean columns store t/f, tokens that cellText, asInteger, asFloat and literal all
        // recognise.
        m_ds->setEditCell(m_index, v ? "t" : "f");
        break;
    case FieldType::Integer:
    case FieldType::Float:
        m_ds->setEditCell(m_index, v ? "1" : "0");
        break;
    default:
        m_ds->setEditCell(m_index, v ? "True" : "False");
    }
}

void Field::setNull()
{
    // nullopt in the edit buffer stands for SQL null, both when posting and in isModified.
    m_ds->setEditCell(m_index, std::nullopt);
}

// ------------------------------------------------------------------------------------ ClientDataset

ClientDataset::ClientDataset(ClientSocket* socket, QObject* parent) : QObject(parent), m_socket(socket) {}

ClientDataset::~ClientDataset() = default;

// Rebuilds the parameter list in the order the names appear in the new text. A parameter found
// under the same name keeps its value but takes the spelling from the new text, and a macro flag
// survives only for names that are still present.
void ClientDataset::setSql(const QString& sql)
{
    ParamList params;
    QSet<QString> macros;
    for (const QString& name : sql::paramNames(sql)) {
        if (const ParamItem* old = m_params.findParam(name)) {
            ParamItem item = *old;
            item.setName(name);
            params.append(item);
        } else {
            params.add(name);
        }
        if (m_macros.contains(name.toUpper()))
            macros.insert(name.toUpper());
    }
    // The members are replaced only after the loop finishes, so the old list is never half
    // rebuilt.
    m_sql = sql;
    m_params = params;
    m_macros = macros;
}

QStringList ClientDataset::paramNames() const
{
    QStringList names;
    for (const ParamItem& i : m_params.items())
        names.append(i.name());
    return names;
}

bool ClientDataset::hasParam(const QString& name) const
{
    return m_params.findParam(name) != nullptr;
}

ParamItem& ClientDataset::param(const QString& name)
{
    if (ParamItem* p = m_params.findParam(name))
        return *p;
    throw HbError(QStringLiteral("Parameter '%1' not found").arg(name));
}

// Giving a parameter a typed value turns it back into a bind value and drops any macro flag. The
// four setters below do the same.
void ClientDataset::setParamString(const QString& name, const QString& v)
{
    param(name).setString(v);
    m_macros.remove(name.toUpper());
}

void ClientDataset::setParamInteger(const QString& name, qint64 v)
{
    param(name).setInteger(v);
    m_macros.remove(name.toUpper());
}

void ClientDataset::setParamFloat(const QString& name, double v)
{
    param(name).setFloat(v);
    m_macros.remove(name.toUpper());
}

void ClientDataset::setParamDateTime(const QString& name, const QDateTime& v)
{
    param(name).setDateTime(v);
    m_macros.remove(name.toUpper());
}

void ClientDataset::setParamNull(const QString& name)
{
    param(name).setNull();
    m_macros.remove(name.toUpper());
}

// A macro's text is spliced into the SQL by effectiveSql and is not sent as a bind value.
void ClientDataset::setMacro(const QString& name, const QString& text)
{
    param(name).setString(text);
    m_macros.insert(name.toUpper());
}

bool ClientDataset::isMacro(const QString& name) const
{
    return m_macros.contains(name.toUpper());
}

// Names are kept and values become null. All macro flags are dropped, so every parameter is bound
// again.
void ClientDataset::clearParams()
{
    for (int i = 0; i < m_params.count(); ++i)
        m_params.item(i).setNull();
    m_macros.clear();
}

// Collects the macro parameters into an upper-case name to text map for sql::substituteMacros.
QString ClientDataset::effectiveSql() const
{
    QHash<QString, QString> macros;
    for (const ParamItem& i : m_params.items())
        if (m_macros.contains(i.name().toUpper()))
            macros.insert(i.name().toUpper(), i.asString());
    return sql::substituteMacros(m_sql, macros);
}

// Every non-macro parameter is passed, in declaration order. fetch and execute receive these
// alongside effectiveSql.
ParamList ClientDataset::bindValues() const
{
    ParamList binds;
    for (const ParamItem& i : m_params.items())
        if (!m_macros.contains(i.name().toUpper()))
            binds.append(i);
    return binds;
}

// The QPointer goes null when the socket object is destroyed, so a dataset whose connection is
// gone reports an error instead of using a dangling pointer.
static ClientSocket& requireSocket(const QPointer<ClientSocket>& s)
{
    if (!s)
        throw HbError(QStringLiteral("The dataset has no connection to the server"));
    return *s;
}

void ClientDataset::open()
{
    // Opening an active dataset does nothing. Call refresh to re-run the query.
    if (isActive())
        return;
    QList<wire::ColumnInfo> columns;
    RowStore rows;
    QPointer<ClientDataset> self(this);
    // The fetch fills locals, so a failing query leaves the dataset's columns and rows untouched.
    requireSocket(m_socket).fetch(effectiveSql(), bindValues(), columns, rows);
    // QPointer detects that this object was deleted while the socket waited, so no member is
    // touched afterwards.
    if (!self) // destroyed by an event handled during the wait
        throw HbError(QStringLiteral("The dataset was closed while its rows were read"));
    m_columns = columns;
    m_store = std::move(rows);
    m_fieldIndex.clear();
    // Walking backwards means that for column names that differ only in case, or repeat, the
    // lowest index is inserted last and wins the lookup.
    for (int i = int(m_columns.size()) - 1; i >= 0; --i)
        m_fieldIndex.insert(m_columns[i].name.toUpper(), i);
    browseNewRows();
}

void ClientDataset::browseNewRows()
{
    // m_nextId is never reset here, so ids from an earlier open are never reused and old bookmarks
    // fail in gotoBookmark.
    m_rowIds.resize(size_t(m_store.rowCount()));
    for (quint32& id : m_rowIds)
        id = m_nextId++;
    m_state = State::Browse;
    m_edit.clear();
    m_editRow = -1;
    // The current filter is applied to the new rows before positioning on the first visible row.
    rebuildVisible();
    first();
    emit opened();
    emit rowsReset();
    emit stateChanged();
}

// Clears data only. The caller sets the state and emits the signals.
void ClientDataset::resetRows()
{
    m_columns.clear();
    m_fieldIndex.clear();
    m_store.reset(0);
    m_rowIds.clear();
    m_visible.clear();
    m_cur = -1;
    m_eof = m_bof = true;
    m_edit.clear();
    m_editRow = -1;
}

void ClientDataset::close()
{
    if (!isActive())
        return;
    resetRows();
    m_state = State::Inactive;
    emit closed();
    emit rowsReset();
    emit stateChanged();
}

void ClientDataset::refresh()
{
    // The visible position is remembered and restored after reopening, clamped to the new count:
    // with pos 7 and 5 rows, row 4 becomes current. Position 0 is left to open's first().
    const int pos = m_cur;
    close();
    open();
    if (pos > 0 && recordCount() > 0)
        setRecNo(qMin(pos, recordCount() - 1));
}

// Copies another dataset's rows and columns. The rows get fresh ids, so bookmarks from the source
// do not work here.
void ClientDataset::assignData(const ClientDataset& source)
{
    if (&source == this)
        return;
    // The source is checked before this dataset is closed, so an inactive source leaves this one
    // unchanged.
    source.requireActive();
    if (isActive())
        close();
    m_columns = source.m_columns;
    m_fieldIndex = source.m_fieldIndex;
    m_store = source.m_store; // the batches are implicitly shared byte arrays: no row is copied here
    browseNewRows();
}

qint64 ClientDataset::execSql()
{
    // Runs the statement with the current macros and binds and returns the execute result without
    // touching the rows.
    return requireSocket(m_socket).execute(effectiveSql(), bindValues());
}

int ClientDataset::recordCount() const
{
    // Counts only rows passing the filter. totalRecordCount counts every stored row.
    return int(m_visible.size());
}

int ClientDataset::totalRecordCount() const
{
    return m_store.rowCount();
}

void ClientDataset::requireActive() const
{
    if (!isActive())
        throw HbError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void ClientDataset::requireBrowse(const char* what) const
{
    requireActive();
    if (m_state != State::Browse)
        throw HbError(QStringLiteral("Cannot %1 while a record is being edited").arg(QLatin1String(what)));
}

// Any pending edit or insert is posted first. If post throws, the position stays where it was.
void ClientDataset::setCurrent(int visibleRow)
{
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    const int before = m_cur;
    // The target is clamped: asking for row 10 with 4 visible rows selects row 3, and an empty
    // list gives -1.
    m_cur = m_visible.empty() ? -1 : qBound(0, visibleRow, recordCount() - 1);
    if (m_cur != before)
        emit currentChanged();
}

void ClientDataset::first()
{
    // m_bof stays true after first() even when rows exist. m_eof is true only when nothing is
    // visible.
    setCurrent(0);
    m_bof = true;
    m_eof = m_visible.empty();
}

void ClientDataset::last()
{
    setCurrent(recordCount() - 1);
    m_eof = true;
    m_bof = m_visible.empty();
}

void ClientDataset::next()
{
    // On the last row next() does not move. It still posts a pending edit and sets m_eof, which
    // ends a while (!eof) loop.
    if (m_cur >= 0 && m_cur < recordCount() - 1) {
        setCurrent(m_cur + 1);
        m_bof = m_eof = false;
    } else {
        if (m_state != State::Browse && isActive())
            post();
        m_eof = true;
    }
}

void ClientDataset::prior()
{
    // On row 0 prior() sets m_bof, after posting any pending change.
    if (m_cur > 0) {
        setCurrent(m_cur - 1);
        m_bof = m_eof = false;
    } else {
        if (m_state != State::Browse && isActive())
            post();
        m_bof = true;
    }
}

void ClientDataset::setRecNo(int visibleRow)
{
    setCurrent(visibleRow);
    // Random access clears both flags unless no rows are visible.
    m_bof = m_eof = m_visible.empty();
}

// Returns the first visible row whose display text equals value, ignoring case. A Float stored as
// "5.000" therefore matches "5". Null cells never match, even when value is empty.
bool ClientDataset::locate(const QString& fieldName, const QString& value)
{
    requireActive();
    const int c = fieldIndex(fieldName);
    if (c < 0)
        throw HbError(QStringLiteral("Field '%1' not found").arg(fieldName));
    for (int v = 0; v < recordCount(); ++v) {
        if (displayText(v, c).compare(value, Qt::CaseInsensitive) == 0 && !cellAt(v, c).null) {
            setRecNo(v);
            return true;
        }
    }
    return false;
}

int ClientDataset::storeRow(int visibleRow) const
{
    // Maps a visible position to a store index, and gives -1 outside the visible range.
    if (visibleRow < 0 || visibleRow >= recordCount())
        return -1;
    return m_visible[size_t(visibleRow)];
}

int ClientDataset::currentStoreRow() const
{
    // While a filter runs, m_filterRow points at the row under test, so Field reads made by the
    // filter see that row.
    if (m_filterRow >= 0)
        return m_filterRow;
    return storeRow(m_cur);
}

CellRef ClientDataset::currentCell(int column) const
{
    if (column < 0 || column >= fieldCount())
        throw HbError(QStringLiteral("Field index %1 out of range").arg(column));
    // The edit buffer is used only outside filter evaluation. A filter always reads stored rows.
    if ((m_state == State::Edit || m_state == State::Insert) && m_filterRow < 0) {
        const auto& c = m_edit[size_t(column)];
        return c ? CellRef{false, QByteArrayView(*c)} : CellRef{};
    }
    return m_store.cell(currentStoreRow(), column);
}

CellRef ClientDataset::cellAt(int visibleRow, int column) const
{
    // Only Edit state overlays the buffer on the current row. An Insert row is not in the store
    // yet and does not appear in per-row reads.
    if (m_state == State::Edit && visibleRow == m_cur && column >= 0 && column < fieldCount()) {
        const auto& c = m_edit[size_t(column)];
        return c ? CellRef{false, QByteArrayView(*c)} : CellRef{};
    }
    return m_store.cell(storeRow(visibleRow), column);
}

void ClientDataset::rowCells(int visibleRow, std::vector<CellRef>& cells) const
{
    m_store.rowCells(storeRow(visibleRow), cells);
    // Cells returned by the store for the row being edited are replaced by the edit buffer, as in
    // cellAt.
    if (m_state == State::Edit && visibleRow == m_cur)
        for (int c = 0; c < fieldCount() && c < int(cells.size()); ++c) {
            const auto& e = m_edit[size_t(c)];
            cells[size_t(c)] = e ? CellRef{false, QByteArrayView(*e)} : CellRef{};
        }
}

QString ClientDataset::displayText(int visibleRow, int column) const
{
    if (column < 0 || column >= fieldCount())
        return {};
    return cellText(m_columns[column].type, cellAt(visibleRow, column));
}

void ClientDataset::setEditCell(int column, std::optional<QByteArray> value)
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw HbError(QStringLiteral("Dataset not in edit or insert mode"));
    // The column index is not range-checked here. Field objects come from field() or fieldByName,
    // which do check it.
    m_edit[size_t(column)] = std::move(value);
    // rowChanged only fires in Edit, because an inserted row is not yet shown.
    if (m_state == State::Edit)
        emit rowChanged(m_cur);
}

int ClientDataset::fieldIndex(const QString& name) const
{
    // Lookups are case-insensitive: fieldIndex("name") finds the column NAME. An unknown name
    // gives -1.
    return m_fieldIndex.value(name.toUpper(), -1);
}

Field ClientDataset::field(int index)
{
    if (index < 0 || index >= fieldCount())
        throw HbError(QStringLiteral("Field index %1 out of range").arg(index));
    return Field(this, index);
}

Field ClientDataset::fieldByName(const QString& name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw HbError(QStringLiteral("Field '%1' not found").arg(name));
    return Field(this, i);
}

std::optional<Field> ClientDataset::findField(const QString& name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        return std::nullopt;
    return Field(this, i);
}

QStringList ClientDataset::fieldNames() const
{
    QStringList names;
    for (const auto& c : m_columns)
        names.append(c.name);
    return names;
}

ClientDataset::Bookmark ClientDataset::bookmark() const
{
    // A bookmark is the stable id of the current store row, or -1 when there is no current row.
    const int r = storeRow(m_cur);
    return r < 0 ? -1 : Bookmark(m_rowIds[size_t(r)]);
}

bool ClientDataset::bookmarkValid(Bookmark b) const
{
    return b > 0 && std::find(m_rowIds.begin(), m_rowIds.end(), quint32(b)) != m_rowIds.end();
}

bool ClientDataset::gotoBookmark(Bookmark b)
{
    if (b <= 0 || !isActive())
        return false;
    const auto it = std::find(m_rowIds.begin(), m_rowIds.end(), quint32(b));
    if (it == m_rowIds.end())
        return false;
    const int store = int(it - m_rowIds.begin());
    // Binary search is valid because rebuildVisible fills m_visible in ascending store order. A
    // row hidden by the filter returns false.
    const auto v = std::lower_bound(m_visible.begin(), m_visible.end(), store);
    if (v == m_visible.end() || *v != store)
        return false;
    setRecNo(int(v - m_visible.begin()));
    return true;
}

void ClientDataset::rebuildVisible()
{
    m_visible.clear();
    const int n = m_store.rowCount();
    m_visible.reserve(size_t(n));
    // Rows are tested in store order. Without an enabled filter every row is kept.
    const bool filter = m_filtered && m_filter;
    for (int r = 0; r < n; ++r) {
        bool pass = true;
        if (filter) {
            m_filterRow = r;
            try {
                pass = m_filter(*this);
            } catch (...) {
                // m_filterRow is reset before rethrowing, so Field reads go back to the current
                // row.
                m_filterRow = -1;
                throw;
            }
            m_filterRow = -1;
        }
        if (pass)
            m_visible.push_back(r);
    }
}

void ClientDataset::setFilterText(const QString& text)
{
    // The text is compiled first, so a bad expression throws before the old filter is replaced.
    // The text is saved after setFilter because setFilter clears it.
    RowFilter f = compileFilter(text);
    setFilter(std::move(f));
    m_filterText = text;
}

void ClientDataset::setFilter(RowFilter filter)
{
    m_filterText.clear();
    m_filter = std::move(filter);
    // Switching filtering off and on re-evaluates the new filter and keeps the current row through
    // its bookmark.
    if (m_filtered && isActive()) {
        setFiltered(false);
        setFiltered(true);
    }
}

void ClientDataset::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    m_filtered = on;
    if (!isActive())
        return;
    // A pending edit is posted before the rows are re-evaluated, because the store indexes in
    // m_visible change.
    if (m_state != State::Browse)
        post();
    const Bookmark b = bookmark();
    try {
        rebuildVisible();
    } catch (...) {
        // a filter that cannot be evaluated (unknown field, bad value) leaves the rows unfiltered
        m_filtered = false;
        rebuildVisible();
        m_cur = -1;
        // The current row is kept when it still passes the filter. Otherwise the first visible row
        // becomes current.
        if (!gotoBookmark(b))
            first();
        emit rowsReset();
        throw;
    }
    m_cur = -1;
    if (!gotoBookmark(b))
        first();
    emit rowsReset();
}

void ClientDataset::sortBy(const QList<QPair<int, bool>>& columnAscending)
{
    requireBrowse("sort");
    // Sorting reorders the whole store, hidden rows included, and then the filter is applied
    // again.
    const int n = m_store.rowCount();
    // The keys are read once, column by column: numbers as numbers; texts case-folded so that the
    // comparisons are plain ones (ASCII-only columns as bytes, others as UTF-16).
    enum class Kind
    {
        Number,
        Bytes,
        Text
    };
    struct Column
    {
        Kind kind = Kind::Number;
        bool ascending = true;
        std::vector<char> null;
        std::vector<double> num;
        std::vector<QByteArray> bytes;
        std::vector<QString> text;
    };
    std::vector<Column> keys(size_t(columnAscending.size()));
    for (int k = 0; k < columnAscending.size(); ++k) {
        const int col = columnAscending[k].first;
        if (col < 0 || col >= fieldCount())
            throw HbError(QStringLiteral("Field index %1 out of range").arg(col));
        const FieldType t = m_columns[col].type;
        Column& key = keys[size_t(k)];
        key.ascending = columnAscending[k].second;
        key.null.resize(size_t(n));
        if (t == FieldType::Integer || t == FieldType::Float) {
            key.kind = Kind::Number;
            key.num.resize(size_t(n));
            for (int r = 0; r < n; ++r) {
                const CellRef c = m_store.cell(r, col);
                key.null[size_t(r)] = c.null;
                if (!c.null)
                    key.num[size_t(r)] = parseDouble(c.bytes).value_or(0.0);
            }
            continue;
        }
        bool ascii = true;
        // The whole column is scanned. A single non-ASCII byte switches every row of the column to
        // case-folded UTF-16 keys.
        for (int r = 0; r < n && ascii; ++r) {
            const CellRef c = m_store.cell(r, col);
            for (char ch : c.bytes)
                if (uchar(ch) >= 0x80) {
                    ascii = false;
                    break;
                }
        }
        if (ascii) {
            key.kind = Kind::Bytes;
            key.bytes.resize(size_t(n));
            for (int r = 0; r < n; ++r) {
                const CellRef c = m_store.cell(r, col);
                key.null[size_t(r)] = c.null;
                if (!c.null)
                    key.bytes[size_t(r)] = c.bytes.toByteArray().toLower();
            }
        } else {
            key.kind = Kind::Text;
            key.text.resize(size_t(n));
            for (int r = 0; r < n; ++r) {
                const CellRef c = m_store.cell(r, col);
                key.null[size_t(r)] = c.null;
                if (!c.null)
                    key.text[size_t(r)] = bytesText(c.bytes).toCaseFolded();
            }
        }
    }
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const Column& key : keys) {
            const bool xn = key.null[size_t(a)];
            const bool yn = key.null[size_t(b)];
            int cmp = 0;
            if (xn || yn) {
                // When sorting ascending, null sorts before any value. The descending flip puts
                // null last.
                cmp = xn == yn ? 0 : (xn ? -1 : 1);
            } else if (key.kind == Kind::Number) {
                const double x = key.num[size_t(a)];
                const double y = key.num[size_t(b)];
                cmp = x < y ? -1 : (x > y ? 1 : 0);
            } else if (key.kind == Kind::Bytes) {
                cmp = key.bytes[size_t(a)].compare(key.bytes[size_t(b)]);
            } else {
                cmp = key.text[size_t(a)].compare(key.text[size_t(b)]);
            }
            if (cmp != 0)
                return key.ascending ? cmp < 0 : cmp > 0;
        }
        // Equal keys compare false, and stable_sort keeps them in their previous order.
        return false;
    });
    const Bookmark b = bookmark();
    // order[i] is the old index of the row that moves to position i. The ids are permuted the same
    // way, so bookmarks follow their rows.
    m_store.moveRows(order);
    std::vector<quint32> ids(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        ids[size_t(i)] = m_rowIds[size_t(order[size_t(i)])];
    m_rowIds = std::move(ids);
    rebuildVisible();
    m_cur = -1;
    if (!gotoBookmark(b))
        first();
    emit rowsReset();
}

// ------------------------------------------------------------------------------------------ editing

bool ClientDataset::isModified() const
{
    // An insert counts as modified once any cell has a value.
    if (m_state == State::Insert)
        return std::any_of(m_edit.begin(), m_edit.end(), [](const auto& c) { return c.has_value(); });
    if (m_state != State::Edit)
        return false;
    // An edit counts as modified when any cell's nullness or bytes differ from the stored row.
    for (int c = 0; c < fieldCount(); ++c) {
        const CellRef orig = m_store.cell(m_editRow, c);
        const auto& now = m_edit[size_t(c)];
        if (orig.null != !now.has_value() || (now && orig.bytes != QByteArrayView(*now)))
            return true;
    }
    return false;
}

void ClientDataset::edit()
{
    requireActive();
    // Calling edit while already editing or inserting keeps the existing buffer.
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_visible.empty())
        throw HbError(QStringLiteral("Cannot edit: the dataset has no current record"));
    // The buffer starts as a copy of the current stored row, and the store stays untouched until
    // post.
    m_editRow = storeRow(m_cur);
    m_edit.assign(size_t(fieldCount()), std::nullopt);
    const auto cells = m_store.rowCells(m_editRow);
    for (int c = 0; c < fieldCount(); ++c)
        if (!cells[size_t(c)].null)
            m_edit[size_t(c)] = cells[size_t(c)].bytes.toByteArray();
    m_state = State::Edit;
    emit stateChanged();
}

void ClientDataset::insert()
{
    requireActive();
    if (m_state != State::Browse)
        post();
    // The new row will take the current row's store index and so appear before it. With no visible
    // rows it goes at the end.
    m_editRow = m_visible.empty() ? m_store.rowCount() : storeRow(m_cur);
    m_edit.assign(size_t(fieldCount()), std::nullopt);
    m_state = State::Insert;
    emit stateChanged();
}

void ClientDataset::append()
{
    requireActive();
    if (m_state != State::Browse)
        post();
    // An appended row always goes after every stored row, hidden rows included.
    m_editRow = m_store.rowCount();
    m_edit.assign(size_t(fieldCount()), std::nullopt);
    m_state = State::Insert;
    emit stateChanged();
}

QString ClientDataset::literal(int column, const std::optional<QByteArray>& cell) const
{
    if (!cell)
        return QStringLiteral("Null");
    const wire::ColumnInfo& col = m_columns[column];
    switch (col.type) {
    case FieldType::Integer:
    case FieldType::Float: {
        // Only a well-formed number goes into the statement unquoted.
        const QByteArray t = cell->trimmed();
        // Accepts forms such as "12", "12.", ".5" and "-1e3". "1,5" throws, and a blank cell
        // becomes Null.
        static const QRegularExpression num(QStringLiteral("^[-+]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][-+]?[0-9]+)?$"));
        if (t.isEmpty())
            return QStringLiteral("Null");
        if (!num.match(QString::fromLatin1(t)).hasMatch())
            throw HbError(
                QStringLiteral("'%1' is not a valid number for the field %2").arg(QString::fromUtf8(t), col.name));
        return QString::fromLatin1(t);
    }
    case FieldType::DateTime: {
        const auto dt = datetime::parseIso(*cell);
        if (!dt)
            throw HbError(QStringLiteral("'%1' is not a valid date and time").arg(QString::fromUtf8(*cell)));
        // The connected socket decides the date literal syntax for this column. Without a socket
        // defaultDateSyntax is used.
        return m_socket ? m_socket->dateSyntax(col.name, *dt) : defaultDateSyntax(col.name, *dt);
    }
    case FieldType::Boolean: {
        const QByteArray t = cell->trimmed().toLower();
        // Any text other than t, 1 or true is written as 0.
        return (t == "t" || t == "1" || t == "true") ? QStringLiteral("1") : QStringLiteral("0");
    }
    default:
        // All other types become quoted string literals built by sql::quoted.
        return sql::quoted(QString::fromUtf8(*cell));
    }
}

// Values come from the stored row, which holds the original values, so a record whose key field
// was edited is still found. With prime fields ID and CODE this gives ID=5 and CODE is Null.
QString ClientDataset::whereByPrime(int row) const
{
    if (m_primeFields.isEmpty())
        throw HbError(QStringLiteral("Prime Fields required"));
    QStringList parts;
    for (const QString& name : m_primeFields) {
        const int c = fieldIndex(name);
        if (c < 0)
            throw HbError(QStringLiteral("Field '%1' not found").arg(name));
        const CellRef cell = m_store.cell(row, c);
        if (cell.null)
            parts.append(columnSql(m_columns[c].name) + QStringLiteral(" is Null"));
        else
            parts.append(columnSql(m_columns[c].name) + QLatin1Char('=') + literal(c, cell.bytes.toByteArray()));
    }
    return parts.join(QStringLiteral(" and "));
}

QString ClientDataset::buildStatement() const
{
    // Browse and Inactive states have no statement and give an empty string.
    if (m_state != State::Edit && m_state != State::Insert)
        return {};
    if (m_updateTable.isEmpty())
        throw HbError(QStringLiteral("The dataset has no update table"));
    if (m_state == State::Edit) {
        QStringList sets;
        for (int c = 0; c < fieldCount(); ++c) {
            const CellRef orig = m_store.cell(m_editRow, c);
            const auto& now = m_edit[size_t(c)];
            const bool changed = orig.null != !now.has_value() || (now && orig.bytes != QByteArrayView(*now));
            // Only changed columns go into Set. When none changed the result is empty, and post
            // then skips the server.
            if (changed)
                sets.append(columnSql(m_columns[c].name) + QLatin1Char('=') + literal(c, now));
        }
        if (sets.isEmpty())
            return {};
        return QStringLiteral("Update %1 Set %2 Where %3")
            .arg(m_updateTable, sets.join(QStringLiteral(", ")), whereByPrime(m_editRow));
    }
    QStringList cols, values;
    for (int c = 0; c < fieldCount(); ++c) {
        // A null cell is left out of the column list, so the server applies its own default for
        // it.
        if (!m_edit[size_t(c)])
            continue;
        cols.append(columnSql(m_columns[c].name));
        values.append(literal(c, m_edit[size_t(c)]));
    }
    // A new record with every cell null throws, so for Insert post never gets an empty statement.
    if (cols.isEmpty())
        throw HbError(QStringLiteral("The new record has no values"));
    return QStringLiteral("Insert Into %1 (%2) Values (%3)")
        .arg(m_updateTable, cols.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}

QString ClientDataset::pendingStatement() const
{
    return buildStatement();
}

void ClientDataset::runChange(const QString& statement)
{
    // In Cached mode statements are queued for applyUpdates without a server round trip or a row
    // check.
    if (m_writeMode == WriteMode::Cached) {
        m_cached.append(statement);
        return;
    }
    const qint64 affected = requireSocket(m_socket).execute(statement, {});
    // Zero affected rows on an Update or Delete means the prime-key match failed. Insert
    // statements are exempt by their prefix.
    if (affected == 0 && !statement.startsWith(QLatin1String("Insert")))
        throw HbError(QStringLiteral("The record was not found on the server; another user may have changed or "
                                     "deleted it"));
}

void ClientDataset::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    // The statement runs before any local change. If it throws, the state and buffer stay, so the
    // caller can retry or cancel.
    const QString statement = buildStatement();
    if (!statement.isEmpty())
        runChange(statement);
    if (m_state == State::Edit) {
        // The stored row is replaced only when a statement was actually sent.
        if (!statement.isEmpty())
            m_store.setRow(m_editRow, m_edit);
        m_state = State::Browse;
        m_edit.clear();
        emit rowChanged(m_cur);
    } else {
        const int at = m_editRow;
        // The new row goes into the store at the index chosen by insert or append, with a new id.
        m_store.insertRow(at, m_edit);
        const quint32 id = m_nextId++;
        m_rowIds.insert(m_rowIds.begin() + at, id);
        m_state = State::Browse;
        m_edit.clear();
        rebuildVisible();
        m_cur = -1;
        // The inserted row becomes current unless the filter hides it. In that case the first
        // visible row does.
        if (!gotoBookmark(id))
            first();
        emit rowsReset();
    }
    m_editRow = -1;
    emit stateChanged();
}

// Drops the edit buffer without a server call. The stored row was never changed, so nothing has to
// be restored.
void ClientDataset::cancel()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    const bool wasEdit = m_state == State::Edit;
    m_state = State::Browse;
    m_edit.clear();
    m_editRow = -1;
    if (wasEdit)
        emit rowChanged(m_cur);
    emit stateChanged();
}

void ClientDataset::deleteRecord()
{
    requireActive();
    // Deleting a record that was never posted only discards it.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // A pending edit is discarded, not posted, before the current row is deleted on the server.
    cancel();
    if (m_visible.empty())
        throw HbError(QStringLiteral("Cannot delete: the dataset has no current record"));
    const int row = storeRow(m_cur);
    if (m_updateTable.isEmpty())
        throw HbError(QStringLiteral("The dataset has no update table"));
    runChange(QStringLiteral("Delete From %1 Where %2").arg(m_updateTable, whereByPrime(row)));
    // The row is removed locally even in Cached mode, where its Delete is only queued.
    removeCurrentRow();
}

void ClientDataset::applyUpdates()
{
    // Statements run in queue order, and each is removed only after it succeeds. After a throw the
    // failing statement and all later ones stay queued.
    while (!m_cached.isEmpty()) {
        const QString statement = m_cached.first();
        const qint64 affected = requireSocket(m_socket).execute(statement, {});
        if (affected == 0 && !statement.startsWith(QLatin1String("Insert")))
            throw HbError(QStringLiteral("The record was not found on the server; another user may have changed "
                                         "or deleted it"));
        m_cached.removeFirst();
    }
}

bool ClientDataset::refreshRow(const QString& condition)
{
    requireBrowse("refresh the record");
    if (m_visible.empty())
        return false;
    const int row = storeRow(m_cur);
    // Wraps the dataset's SQL as a subquery aliased hb_row, filtered by the caller's condition or
    // by the prime-key match for the current row.
    const QString where = condition.trimmed().isEmpty() ? whereByPrime(row) : condition;
    return refreshRowWith(QStringLiteral("Select * From (%1) hb_row Where %2").arg(effectiveSql(), where),
                          bindValues());
}

bool ClientDataset::refreshRowFrom(const QString& completeSql)
{
    requireBrowse("refresh the record");
    if (m_visible.empty())
        return false;
    ParamList binds;
    // Only parameters whose ":name" appears in the text are passed, ignoring case. The \b boundary
    // stops ":ID" from matching ":IDX".
    for (const ParamItem& i : bindValues().items()) {
        const QRegularExpression use(QStringLiteral(":%1\\b").arg(QRegularExpression::escape(i.name())),
                                     QRegularExpression::CaseInsensitiveOption);
        if (completeSql.contains(use))
            binds.append(i);
    }
    return refreshRowWith(completeSql, binds);
}

void ClientDataset::removeCurrentRow()
{
    requireBrowse("remove the record");
    // Removes the row locally only. No statement is sent to the server.
    if (m_visible.empty() || m_cur < 0)
        return;
    const int row = storeRow(m_cur);
    const int pos = m_cur;
    m_store.removeRow(row);
    m_rowIds.erase(m_rowIds.begin() + row);
    rebuildVisible();
    m_cur = -1;
    // Stays at the same visible position, clamped: deleting the last of 4 rows selects row 2.
    setRecNo(qMin(pos, recordCount() - 1));
    emit rowsReset();
}

bool ClientDataset::refreshRowWith(const QString& sql, const ParamList& binds)
{
    // The store row is noted before the wait. If the current row changed while the fetch waited,
    // the result is dropped and false is returned.
    const int row = storeRow(m_cur);
    QList<wire::ColumnInfo> columns;
    RowStore fresh;
    QPointer<ClientDataset> self(this);
    requireSocket(m_socket).fetch(sql, binds, columns, fresh);
    if (!self)
        throw HbError(QStringLiteral("The dataset was closed while its record was read"));
    if (fresh.rowCount() == 0 || storeRow(m_cur) != row)
        return false;
    EditCells cells(static_cast<size_t>(fieldCount()));
    const auto current = m_store.rowCells(row);
    for (int c = 0; c < fieldCount(); ++c)
        if (!current[size_t(c)].null)
            cells[size_t(c)] = current[size_t(c)].bytes.toByteArray();
    bool changed = false;
    // Only the first fetched row is used. Its columns are matched by name, unknown columns are
    // skipped, and columns that were not fetched keep their local values.
    for (int fc = 0; fc < columns.size(); ++fc) {
        const int c = fieldIndex(columns[fc].name);
        if (c < 0)
            continue;
        const CellRef v = fresh.cell(0, fc);
        auto& local = cells[size_t(c)];
        const bool differs = v.null != !local.has_value() || (local && v.bytes != QByteArrayView(*local));
        if (differs) {
            local = v.null ? std::nullopt : std::optional<QByteArray>(v.bytes.toByteArray());
            changed = true;
        }
    }
    // The store and view are updated only when a value differs. The result is true whenever a row
    // came back.
    if (changed) {
        m_store.setRow(row, cells);
        emit rowChanged(m_cur);
    }
    return true;
}

} // namespace hb
