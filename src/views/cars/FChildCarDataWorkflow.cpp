// The car list's keyed update and the load-board messages of its workflow actions.
#include "views/cars/FChildCarData.h"

#include "platform/middleware/ClientDataset.h"
#include "session/DMainBASE.h"
#include "session/SqlText.h"
#include "shell/DialogService.h"
#include "views/cars/LoadBoard.h"

#include <QRegularExpression>

#include <exception>

namespace hb {

namespace {

// The text of a column of the current row; empty when the list has no such column.
QString columnText(ClientDataset& dataset, const QString& name)
{
    const std::optional<Field> field = dataset.findField(name);
    return field ? field->asString() : QString();
}

} // namespace

bool TfrmChildCarData::RunKeyedUpdate(const QString& title, const QString& text, bool removeRow, bool refresh,
                                      const QString& statementFormat)
{
    if ((!title.isEmpty() || !text.isEmpty()) && !DialogService::question(text, title))
        return false;
    try {
        // The key goes into the statement as a parsed whole number, never as the cell's text.
        const qint64 key = sqlInteger(adsMaster->fieldByName(GetKeyFieldName()).asString());
        QString statement = statementFormat;
        const qsizetype at = statement.indexOf(QLatin1String("%s"));
        if (at >= 0)
            statement.replace(at, 2, QString::number(key));
        session()->execute(statement);
    } catch (const std::exception& e) {
        DialogService::error(QStringLiteral("Error Handling This!\n") + statementFormat + u'\n' +
                             QString::fromUtf8(e.what()));
        return false;
    }
    if (refresh)
        RefreshCurrentRecord();
    if (removeRow)
        adsMaster->removeCurrentRow(); // in the client only: the list is not queried again
    return true;
}

void TfrmChildCarData::AddLoadBoardListing(QStringList& message)
{
    ClientDataset& row = *adsMaster;
    loadboard::Vehicle v;
    v.carId = columnText(row, GetKeyFieldName());
    v.locationCity = columnText(row, QStringLiteral("Location_City"));
    v.locationState = columnText(row, QStringLiteral("Location_StateCode"));
    v.locationZip = columnText(row, QStringLiteral("Location_Zip"));
    v.transportCity = columnText(row, QStringLiteral("TransPort_City"));
    v.transportState = columnText(row, QStringLiteral("TransPort_StateCode"));
    v.transportAmt = columnText(row, QStringLiteral("transport_amt"));
    v.transportStatus = columnText(row, QStringLiteral("TransportStatus"));
    v.year = columnText(row, QStringLiteral("Year"));
    v.make = columnText(row, QStringLiteral("Make"));
    v.model = columnText(row, QStringLiteral("Model"));
    v.type = columnText(row, QStringLiteral("Type"));
    loadboard::addListing(message, v, loadboard::today());
}

void TfrmChildCarData::SendLoadBoardUpdate(const QStringList& message)
{
    loadboard::sendUpdate(*session(), message);
}

void TfrmChildCarData::SendLoadBoardUpdate(const QString& messageText)
{
    SendLoadBoardUpdate(messageText.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")), Qt::SkipEmptyParts));
}

} // namespace hb
