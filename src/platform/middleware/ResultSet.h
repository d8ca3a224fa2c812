// Result rows in the wire's compact form, for both ends.
//
// A row is its cells one after the other; a cell is varint(length + 1) followed by its bytes, length + 1 = 0
// meaning NULL. Cells hold the database's text form: integers and floats as decimal text, date-times as ISO
// text ("YYYY-MM-DD[ HH:MM:SS[.ffffff]]"), booleans "t"/"f" (or "1"/"0"), binary values as raw bytes.
// The server streams libpq text cells straight into a RowBatchEncoder; the client keeps the received batches
// as they are (RowStore) and parses a cell only when it is read.
#pragma once

#include "WireProtocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>
#include <vector>

namespace hb {

namespace varint {
void append(QByteArray& out, quint64 v);
// Reads one varint at pos (advanced); false on truncation or a value longer than 10 bytes.
bool read(const char* data, qsizetype size, qsizetype& pos, quint64& v);
} // namespace varint

// Server side: collects rows into batches of about batchBytes.
class RowBatchEncoder
{
public:
    explicit RowBatchEncoder(int columnCount, qsizetype batchBytes = 256 * 1024);

    void addCell(const char* data, qsizetype length); // a non-null cell
    void addCell(QByteArrayView text) { addCell(text.data(), text.size()); }
    void addNull();
    void endRow(); // raises HbError when the row does not have columnCount cells

    bool batchFull() const { return m_data.size() >= m_batchBytes; }
    quint32 rowsInBatch() const { return m_rows; }
    qint64 cellBytes() const { return m_cellBytes; } // text bytes added so far (all batches)
    // Moves the current batch into a ResultRows message (empty data when no rows).
    wire::ResultRows takeBatch(quint32 requestId);

private:
    int m_columns;
    int m_cellsInRow = 0;
    qsizetype m_batchBytes;
    QByteArray m_data;
    quint32 m_rows = 0;
    qint64 m_cellBytes = 0;
};

// A view of one cell: null flag and the bytes (valid while the store lives and is not changed).
struct CellRef
{
    bool null = true;
    QByteArrayView bytes;
};

// Client side: the rows of a result. Batches are kept as received; each row is addressed by
// (batch, offset). Edited and inserted rows are re-encoded into an extra buffer.
class RowStore
{
public:
    void reset(int columnCount);
    int columnCount() const { return m_columns; }

    // Adds a received batch; validates that it holds exactly rowCount rows of columnCount cells
    // (raises HbError otherwise, leaving the store unchanged). Returns the cell text bytes of the batch.
    qint64 appendBatch(const QByteArray& data, quint32 rowCount);

    int rowCount() const { return int(m_rows.size()); }
    CellRef cell(int row, int column) const;
    std::vector<CellRef> rowCells(int row) const;
    // The same into a vector the caller keeps (resized to columnCount), for walks over many rows.
    void rowCells(int row, std::vector<CellRef>& cells) const;

    // Replace a row (edit), insert a row at index, remove a row. Cells: std::nullopt = NULL.
    void setRow(int row, const std::vector<std::optional<QByteArray>>& cells);
    void insertRow(int row, const std::vector<std::optional<QByteArray>>& cells);
    void removeRow(int row);
    void moveRows(const std::vector<int>& newOrder); // newOrder[i] = old index of the row now at i

    qint64 memoryBytes() const; // heap bytes held (batches, edit buffer, row index)

private:
    struct RowRef
    {
        quint32 batch;
        quint32 offset;
    };
    QByteArray encodeRow(const std::vector<std::optional<QByteArray>>& cells);
    RowRef appendEdited(const std::vector<std::optional<QByteArray>>& cells);
    int m_columns = 0;
    std::vector<QByteArray> m_batches; // the last one is the edit buffer once rows are edited
    int m_editBatch = -1;
    std::vector<RowRef> m_rows;
};

} // namespace hb
