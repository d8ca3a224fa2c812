// A client dataset: SQL text with ":name" parameters and text macros, all rows fetched from the server,
// a cursor over them, typed field reads, bookmarks, a local filter, and edits that the middleware turns
// into UPDATE / INSERT / DELETE statements on the update table by the prime fields.
#pragma once

#include "ClientSocket.h"
#include "ParamList.h"
#include "ResultSet.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace hb {

class ClientDataset;

// A handle on one column of a dataset, reading and writing the current row (or the row being edited).
class Field
{
public:
    Field(ClientDataset* dataset, int index) : m_ds(dataset), m_index(index) {}
    int index() const { return m_index; }
    QString name() const;
    wire::FieldType type() const;

    bool isNull() const;
    QString asString() const; // dates by the middleware masks, floats without trailing zeros
    qint64 asInteger() const; // floats rounded; NULL and "" = 0; raises HbError on other text
    double asFloat() const;
    QDateTime asDateTime() const; // NULL = invalid QDateTime
    bool asBoolean() const;
    QByteArray asBytes() const; // the cell's bytes as stored
    QVariant value() const;     // typed, QVariant() for NULL (for models and tools)

    // Setters need the dataset in edit or insert state (HbError otherwise); numeric fields reject text
    // that is not a number.
    void setAsString(const QString& v);
    void setAsInteger(qint64 v);
    void setAsFloat(double v);
    void setAsDateTime(const QDateTime& v); // invalid = NULL
    void setAsBoolean(bool v);
    void setNull();

private:
    ClientDataset* m_ds;
    int m_index;
};

class ClientDataset : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Inactive,
        Browse,
        Edit,
        Insert
    };
    enum class WriteMode
    {
        AfterPost,
        Cached
    };
    using Bookmark = qint64;                                     // -1 = none
    using RowFilter = std::function<bool(const ClientDataset&)>; // tests the current row

    explicit ClientDataset(ClientSocket* socket = nullptr, QObject* parent = nullptr);
    ~ClientDataset() override;

    ClientSocket* socket() const { return m_socket; }
    void setSocket(ClientSocket* socket) { m_socket = socket; }

    // SQL and parameters. Setting the SQL keeps the values of parameters that keep their name.
    QString sql() const { return m_sql; }
    void setSql(const QString& sql);
    QStringList paramNames() const;
    bool hasParam(const QString& name) const;
    void setParamString(const QString& name, const QString& v);
    void setParamInteger(const QString& name, qint64 v);
    void setParamFloat(const QString& name, double v);
    void setParamDateTime(const QString& name, const QDateTime& v);
    void setParamNull(const QString& name);
    ParamItem& param(const QString& name); // raises HbError when the SQL has no such parameter
    // A text macro: the text stands in the SQL in place of ":name" before it is sent.
    void setMacro(const QString& name, const QString& text);
    bool isMacro(const QString& name) const;
    void clearParams(); // all values NULL, no macros
    // The statement as sent: macros substituted. Bind values: the non-macro parameters.
    QString effectiveSql() const;
    ParamList bindValues() const;

    // Opening and running.
    void open(); // fetches all rows; raises HbError with the server's text
    void close();
    bool isActive() const { return m_state != State::Inactive; }
    void setActive(bool on) { on ? open() : close(); }
    void refresh();   // re-opens and returns to the current row's bookmark when it is still there
    qint64 execSql(); // runs the SQL as a statement without rows (also "begin ... end;"); rows affected
    // Opens this dataset on a copy of another open dataset's fields and fetched rows, without a request to
    // the server (a local copy of a shared list). The copy has its own cursor, filter, sort and edits; the
    // row data is shared until one side changes it. Raises HbError when the source is not open.
    void assignData(const ClientDataset& source);

    // Cursor over the visible (filter-passing) rows.
    int recordCount() const;      // visible rows
    int totalRecordCount() const; // all fetched rows
    bool isEmpty() const { return recordCount() == 0; }
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recNo() const { return m_cur; } // 0-based among visible rows, -1 when empty
    void setRecNo(int visibleRow);
    // Moves to the first visible row whose field text equals value (ignoring case); false when none.
    bool locate(const QString& fieldName, const QString& value);

    // Fields.
    int fieldCount() const { return int(m_columns.size()); }
    const QList<wire::ColumnInfo>& columns() const { return m_columns; }
    int fieldIndex(const QString& name) const; // case-insensitive; first match; -1 when absent
    Field field(int index);                    // raises HbError when out of range
    Field fieldByName(const QString& name);    // raises HbError "Field 'X' not found"
    std::optional<Field> findField(const QString& name);
    QStringList fieldNames() const;

    // Cell reads without moving the cursor (grids): visibleRow among visible rows.
    CellRef cellAt(int visibleRow, int column) const;
    QString displayText(int visibleRow, int column) const;
    // Every cell of a visible row in one pass (cells is resized to fieldCount), for walks over all rows.
    void rowCells(int visibleRow, std::vector<CellRef>& cells) const;

    // Bookmarks stay valid across filtering and sorting while the row exists.
    Bookmark bookmark() const;
    bool gotoBookmark(Bookmark b);
    bool bookmarkValid(Bookmark b) const;

    // Local filter: rows for which the predicate (reading the current row) is false are hidden.
    void setFilter(RowFilter filter);
    // The same from a filter text (FilterExpression.h); raises HbError on a syntax error.
    void setFilterText(const QString& text);
    QString filterText() const { return m_filterText; }
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }

    // Sorting of the fetched rows (stable), by column and direction; the current row is kept.
    void sortBy(const QList<QPair<int, bool>>& columnAscending);

    // Editing.
    QString updateTable() const { return m_updateTable; }
    void setUpdateTable(const QString& table) { m_updateTable = table; }
    QStringList primeFields() const { return m_primeFields; }
    void setPrimeFields(const QStringList& fields) { m_primeFields = fields; }
    WriteMode writeMode() const { return m_writeMode; }
    void setWriteMode(WriteMode mode) { m_writeMode = mode; }
    State state() const { return m_state; }
    bool isModified() const; // the edit buffer differs from the row

    void edit();
    void insert(); // a new row before the current one
    void append(); // a new row at the end
    void post();   // writes the change statement (AfterPost) or queues it (Cached)
    void cancel();
    void deleteRecord();
    // The change statement that post() would send now (for diagnosis and tests); empty when none.
    QString pendingStatement() const;
    // Cached mode: the queued statements, sent in order by applyUpdates (stops at the first failure).
    QStringList cachedStatements() const { return m_cached; }
    void applyUpdates();
    void cancelUpdates() { m_cached.clear(); }

    // Re-reads the current row: by condition (SQL text) when given, else by the prime fields
    // ("Prime Fields required" without either). Only changed values are copied; the row is not marked
    // changed. Returns false when the server returned no row.
    bool refreshRow(const QString& condition = {});
    // The same from a complete statement of the caller (its first row is taken); the dataset's bind
    // values whose ":name" the statement uses are bound. Returns false when the server returned no row.
    bool refreshRowFrom(const QString& completeSql);
    // Removes the current row from the fetched rows only (nothing is sent to the server): the cursor
    // goes to the row that followed it (or the new last row). Nothing happens on an empty dataset.
    void removeCurrentRow();

signals:
    void opened();
    void closed();
    void rowsReset(); // open, close, filter, sort, refresh: the visible rows changed wholesale
    void rowChanged(int visibleRow);
    void rowInserted(int visibleRow);
    void rowRemoved(int visibleRow);
    void currentChanged();
    void stateChanged();

private:
    friend class Field;
    using EditCells = std::vector<std::optional<QByteArray>>;
    int storeRow(int visibleRow) const;
    int currentStoreRow() const;
    CellRef currentCell(int column) const;
    void setEditCell(int column, std::optional<QByteArray> value);
    void rebuildVisible();
    void setCurrent(int visibleRow);
    void requireBrowse(const char* what) const;
    void requireActive() const;
    QString literal(int column, const std::optional<QByteArray>& cell) const;
    QString whereByPrime(int storeRow) const;
    QString buildStatement() const;
    void runChange(const QString& statement);
    void resetRows();
    // Numbers the rows just placed in the store, browses from the first and tells the views.
    void browseNewRows();
    bool refreshRowWith(const QString& sql, const ParamList& binds);

    QPointer<ClientSocket> m_socket;
    QString m_sql;
    ParamList m_params;
    QSet<QString> m_macros; // upper-cased names
    QList<wire::ColumnInfo> m_columns;
    QHash<QString, int> m_fieldIndex; // upper-cased name -> first index
    RowStore m_store;
    std::vector<quint32> m_rowIds; // per store row: its bookmark
    quint32 m_nextId = 1;
    std::vector<int> m_visible; // store rows that pass the filter, in order
    int m_cur = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = State::Inactive;
    EditCells m_edit;
    int m_editRow = -1;   // store row being edited, or insert position
    int m_filterRow = -1; // store row the filter predicate is reading
    RowFilter m_filter;
    QString m_filterText;
    bool m_filtered = false;
    QString m_updateTable;
    QStringList m_primeFields;
    WriteMode m_writeMode = WriteMode::AfterPost;
    QStringList m_cached;
};

} // namespace hb
