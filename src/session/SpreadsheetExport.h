// The spreadsheet export of a dataset: its visible rows as a small binary worksheet file (start record,
// an optional row of field names, one number or text cell per non-empty value, end record), and a
// progress window that can cancel it.
#pragma once

#include <QProgressDialog>
#include <QString>
#include <functional>

namespace hb {

class ClientDataset;

// Called before each row with "Saving row %d of %d (%d%%)", the row number (from 1) and the row count;
// returning false stops the export at once.
using ExportProgress = std::function<bool(const QString& text, int row, int rowCount)>;

// Rows and columns of a cell are 16-bit numbers in the file: a sheet holds at most this many rows.
constexpr int kSpreadsheetMaxRows = 65536;
// Text cells keep at most this many characters.
constexpr int kSpreadsheetMaxText = 247;

// Writes the dataset's visible rows to fileName (deleted and created anew), in the dataset's order, without
// moving its cursor. withoutHeader false: row 0 holds every field name, data from row 1. withoutHeader true:
// no name row and the first field is left out, data from row 0.
//
// Integer and floating-point fields become number cells, all others text cells (their display text, in the
// Windows-1252 code page, characters outside it as '?', cut to kSpreadsheetMaxText characters); empty and
// NULL values get no cell.
//
// Returns true when the file is complete. False, with the reason in *errorText when given: the file could not
// be written, the rows do not fit in a sheet (nothing is written then), the dataset's rows changed or the
// dataset went away while the progress callback ran, or the callback stopped the export; a stopped export
// leaves the file as far as it got, without its end record.
bool exportToSpreadsheet(ClientDataset& dataset, const QString& fileName, const ExportProgress& progress = {},
                         bool withoutHeader = false, QString* errorText = nullptr);

// A progress window for exportToSpreadsheet: shows the row text and a bar, and its Cancel button stops the
// export. Window-modal to its parent; it keeps the program responsive by processing events as the
// percentage moves.
class ExportProgressDialog : public QProgressDialog
{
    Q_OBJECT
public:
    explicit ExportProgressDialog(QWidget* parent = nullptr);

    // The callback to hand to exportToSpreadsheet; shows the window on the first row.
    ExportProgress callback();
    // What the callback does: false once Cancel was pressed.
    bool step(const QString& text, int row, int rowCount);

private:
    int m_lastPercent = -1;
};

} // namespace hb
