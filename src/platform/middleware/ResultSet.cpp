/*
 * Encodes result rows into the varint-length cell format on the server, then stores them and reads
 * them back on the client. RowBatchEncoder appends cells to one growing buffer and checks each
 * row's cell count at endRow. takeBatch hands the buffer off once batchFull reports the size is
 * reached. RowStore keeps each received batch unchanged plus an index of (batch, offset) per row;
 * appendBatch walks every cell once to validate it, so later reads in cell and rowCells skip those
 * checks. Edited and inserted rows are re-encoded into one edit buffer kept as the last batch,
 * while removal and reordering touch only the index.
 */
#include "ResultSet.h"

#include "HbError.h"

namespace hb {

namespace varint {

// Little-endian base-128: seven bits per byte, low bits first, high bit set on every byte but the
// last. Example: 300 gives 0xAC 0x02, and any value below 128 is one byte, so an empty cell
// (length + 1 = 1) costs a single byte.
void append(QByteArray& out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char(quint8(v) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

bool read(const char* data, qsizetype size, qsizetype& pos, quint64& v)
{
    v = 0;
    // At most ten bytes are read (shifts 0 to 63); bits of the tenth byte beyond bit 63 are
    // dropped.
    for (int shift = 0; shift < 70; shift += 7) {
        if (pos >= size)
            return false;
        const quint8 b = quint8(data[pos++]);
        v |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            return true;
    }
    // Reached only when all ten bytes carried the continuation bit.
    return false;
}

} // namespace varint

RowBatchEncoder::RowBatchEncoder(int columnCount, qsizetype batchBytes)
    : m_columns(columnCount), m_batchBytes(batchBytes)
{
    // Room for one batch plus an eighth, since the last row added can carry the buffer past
    // batchBytes.
    m_data.reserve(batchBytes + batchBytes / 8);
}

void RowBatchEncoder::addCell(const char* data, qsizetype length)
{
    // The length is stored plus one so that 0 stays free for NULL; an empty non-null cell is
    // written as 1.
    varint::append(m_data, quint64(length) + 1);
    m_data.append(data, length);
    // takeBatch never resets m_cellBytes, so it counts across all batches.
    m_cellBytes += length;
    ++m_cellsInRow;
}

void RowBatchEncoder::addNull()
{
    // A single zero byte is the varint for 0, the NULL marker; it adds nothing to m_cellBytes.
    m_data.append('\0');
    ++m_cellsInRow;
}

void RowBatchEncoder::endRow()
{
    // Cells are not checked per column as they are added, so a short or long row is caught only
    // here.
    if (m_cellsInRow != m_columns)
        throw HbError(QStringLiteral("Row with %1 cells in a result of %2 columns").arg(m_cellsInRow).arg(m_columns));
    m_cellsInRow = 0;
    ++m_rows;
}

wire::ResultRows RowBatchEncoder::takeBatch(quint32 requestId)
{
    wire::ResultRows r;
    r.requestId = requestId;
    r.rowCount = m_rows;
    // The buffer is moved out, then m_data is made fresh and reserved again for the next batch;
    // m_cellsInRow is not touched, so a row in progress would continue into the new batch.
    r.data = std::move(m_data);
    m_data = QByteArray();
    m_data.reserve(m_batchBytes + m_batchBytes / 8);
    m_rows = 0;
    return r;
}

// Drops every batch, the edit buffer and the row index; appendBatch validates against m_columns,
// so this sets the shape of the next result.
void RowStore::reset(int columnCount)
{
    m_columns = columnCount;
    m_batches.clear();
    m_editBatch = -1;
    m_rows.clear();
}

qint64 RowStore::appendBatch(const QByteArray& data, quint32 rowCount)
{
    // Row offsets are stored as quint32, so a batch must fit in 32 bits of offset.
    if (data.size() > qsizetype(UINT32_MAX))
        throw HbError(QStringLiteral("Result batch too large"));
    // Every cell takes at least one byte: a row count the data cannot hold is refused before anything is
    // allocated for it (a result without columns has no rows).
    if ((m_columns == 0 && rowCount > 0) || quint64(rowCount) * quint64(m_columns) > quint64(data.size()))
        throw HbError(QStringLiteral("Corrupt result rows from the server"));
    // Refs are built in a local vector and merged only after every check passes, which is what
    // leaves the store unchanged on a throw.
    std::vector<RowRef> refs;
    refs.reserve(rowCount);
    const quint32 batch = quint32(m_batches.size());
    qsizetype pos = 0;
    qint64 textBytes = 0;
    const char* d = data.constData();
    // Each row's ref is its start offset; the cells are walked only to find where the next row
    // starts and to total the text bytes. Example with two columns: 0x04 'a' 'b' 'c' 0x00 is one
    // row, a three-byte cell then a NULL, ending at pos 5.
    for (quint32 r = 0; r < rowCount; ++r) {
        refs.push_back({batch, quint32(pos)});
        for (int c = 0; c < m_columns; ++c) {
            quint64 len = 0;
            // Comparing len - 1 with the bytes left stops a huge varint from pushing pos past the
            // end or overflowing it.
            if (!varint::read(d, data.size(), pos, len) || (len > 0 && len - 1 > quint64(data.size() - pos)))
                throw HbError(QStringLiteral("Corrupt result rows from the server"));
            if (len > 0) {
                pos += qsizetype(len - 1);
                textBytes += qint64(len - 1);
            }
        }
    }
    // Trailing bytes after the declared rows are refused too, so the count and the data must agree
    // exactly.
    if (pos != data.size())
        throw HbError(QStringLiteral("Corrupt result rows from the server"));
    // A batch with no rows is validated but not stored.
    if (rowCount == 0)
        return 0;
    // The received batch takes the edit buffer's index and the edit buffer moves up by one; refs
    // into the edit buffer are shifted to match, and the new refs use the old edit index.
    if (m_editBatch >= 0) {
        // keep the edit buffer last: insert the batch before it
        m_batches.insert(m_batches.begin() + m_editBatch, data);
        for (RowRef& ref : m_rows)
            if (ref.batch == quint32(m_editBatch))
                ++ref.batch;
        for (RowRef& ref : refs)
            ref.batch = quint32(m_editBatch);
        ++m_editBatch;
    } else {
        m_batches.push_back(data);
    }
    m_rows.insert(m_rows.end(), refs.begin(), refs.end());
    return textBytes;
}

// An out-of-range row or column gives a null CellRef, not an error. The row is scanned from its
// start, skipping earlier cells, so the cost grows with the column index; rowCells reads a whole
// row in one pass.
CellRef RowStore::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns)
        return {};
    const RowRef ref = m_rows[size_t(row)];
    const QByteArray& b = m_batches[ref.batch];
    const char* d = b.constData();
    qsizetype pos = ref.offset;
    quint64 len = 0;
    for (int c = 0;; ++c) {
        // The result is not checked because appendBatch or encodeRow already produced or validated
        // these bytes.
        varint::read(d, b.size(), pos, len); // validated on arrival
        if (c == column)
            break;
        if (len > 0)
            pos += qsizetype(len - 1);
    }
    if (len == 0)
        return {};
    // The view points into the stored batch bytes, not a copy.
    return {false, QByteArrayView(d + pos, qsizetype(len - 1))};
}

std::vector<CellRef> RowStore::rowCells(int row) const
{
    std::vector<CellRef> cells;
    rowCells(row, cells);
    return cells;
}

void RowStore::rowCells(int row, std::vector<CellRef>& cells) const
{
    // Every slot starts null, so an out-of-range row yields columnCount null cells and a NULL cell
    // needs no write.
    cells.assign(static_cast<size_t>(m_columns), CellRef{});
    if (row < 0 || row >= rowCount())
        return;
    const RowRef ref = m_rows[size_t(row)];
    const QByteArray& b = m_batches[ref.batch];
    const char* d = b.constData();
    qsizetype pos = ref.offset;
    for (int c = 0; c < m_columns; ++c) {
        quint64 len = 0;
        varint::read(d, b.size(), pos, len);
        if (len > 0) {
            cells[size_t(c)] = {false, QByteArrayView(d + pos, qsizetype(len - 1))};
            pos += qsizetype(len - 1);
        }
    }
}

// Writes the same format as RowBatchEncoder: 0 for a nullopt, otherwise varint(size + 1) followed
// by the bytes.
QByteArray RowStore::encodeRow(const std::vector<std::optional<QByteArray>>& cells)
{
    if (int(cells.size()) != m_columns)
        throw HbError(QStringLiteral("Row with %1 cells in a result of %2 columns").arg(cells.size()).arg(m_columns));
    QByteArray out;
    for (const auto& c : cells) {
        if (!c) {
            out.append('\0');
        } else {
            varint::append(out, quint64(c->size()) + 1);
            out.append(*c);
        }
    }
    return out;
}

// The edit buffer is created as the last batch on the first edit. Rows are only appended to it, so
// a replaced row's old bytes stay in their batch and only the index entry changes.
RowStore::RowRef RowStore::appendEdited(const std::vector<std::optional<QByteArray>>& cells)
{
    const QByteArray row = encodeRow(cells);
    if (m_editBatch < 0) {
        m_batches.emplace_back();
        m_editBatch = int(m_batches.size()) - 1;
    }
    QByteArray& buf = m_batches[size_t(m_editBatch)];
    // The new row's offset must fit in quint32.
    if (buf.size() + row.size() > qsizetype(UINT32_MAX))
        throw HbError(QStringLiteral("Too many edited rows"));
    const RowRef ref{quint32(m_editBatch), quint32(buf.size())};
    buf.append(row);
    return ref;
}

void RowStore::setRow(int row, const std::vector<std::optional<QByteArray>>& cells)
{
    if (row < 0 || row >= rowCount())
        throw HbError(QStringLiteral("Row %1 out of range").arg(row));
    m_rows[size_t(row)] = appendEdited(cells);
}

void RowStore::insertRow(int row, const std::vector<std::optional<QByteArray>>& cells)
{
    // An out-of-range index is clamped: below 0 inserts at the front, beyond rowCount appends.
    row = qBound(0, row, rowCount());
    m_rows.insert(m_rows.begin() + row, appendEdited(cells));
}

void RowStore::removeRow(int row)
{
    // Only the index entry is erased; the row's bytes stay in their batch until reset.
    // Out-of-range indexes are ignored.
    if (row >= 0 && row < rowCount())
        m_rows.erase(m_rows.begin() + row);
}

// Builds a new index from the old positions listed in newOrder; {2, 0, 1} puts old row 2 first.
// The result has as many rows as newOrder has entries.
void RowStore::moveRows(const std::vector<int>& newOrder)
{
    std::vector<RowRef> rows;
    rows.reserve(newOrder.size());
    for (int i : newOrder)
        rows.push_back(m_rows[size_t(i)]);
    m_rows = std::move(rows);
}

qint64 RowStore::memoryBytes() const
{
    // Counts capacities, not sizes, plus the QByteArray objects themselves, so reserved but unused
    // space is included.
    qint64 n = qint64(m_rows.capacity() * sizeof(RowRef));
    for (const QByteArray& b : m_batches)
        n += b.capacity() + qint64(sizeof(QByteArray));
    return n;
}

} // namespace hb
