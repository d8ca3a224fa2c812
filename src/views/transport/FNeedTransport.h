// The "Need Transport" job view: sold and paid vehicles that still have to reach the buyer, and the
// transport decisions taken on them (list on the load board, withdraw, buyer picks up).
#pragma once

#include "views/cars/FChildCarData.h"

#include <QUrl>
#include <functional>

class QAction;
class QToolButton;

namespace hb {

class VehicleLifecycle;

class TfrmNeedTransport : public TfrmChildCarData
{
    Q_OBJECT
public:
    // Opens a web page; the program uses the desktop's browser, tests record the address.
    using UrlOpener = std::function<bool(const QUrl&)>;

    // The grid's columns before a user changes them: field, title, width in characters.
    struct Column
    {
        const char* field;
        const char* title;
        int widthChars;
    };
    static const QList<Column>& defaultColumns();
    // The sub-filters in menu order: caption and condition.
    static const QList<QPair<QString, QString>>& subFilters();

    explicit TfrmNeedTransport(TdmMainBASE* session, QWidget* parent = nullptr);
    ~TfrmNeedTransport() override;

    static void setUrlOpener(UrlOpener opener); // empty: the desktop's browser again

    QAction* actGotoCentralDispatch = nullptr;
    QAction* actListWithCD = nullptr;
    QAction* actDeleteFromCD = nullptr;
    QAction* actAssignToBuyer = nullptr;
    QToolButton* btnGotoCentralDispatch = nullptr;
    QToolButton* btnTransportFeatures = nullptr;
    QMenu* popTransportFeatures = nullptr;
    QAction* itmLocationStateFilter = nullptr;
    QAction* itmDriverFilter = nullptr;
    QAction* itmReadyToTransportFilter = nullptr;

    void actGotoCentralDispatchExecute();
    void actListWithCDExecute();
    void actDeleteFromCDExecute();
    void actAssignToBuyerExecute();

    // Once, after the first open: the listed columns, then what the user saved over them.
    void LoadAllGridLayouts() override;

private:
    void buildActions();
    void buildFilters();
    void applyDefaultColumns();
    // The current row's CarID as a whole number (HbError when it is not one).
    qint64 currentCarId();
    // Runs work for every selected row; an error is shown and ends the walk (false).
    bool forEachSelectedShowingErrors(const QString& progress, const std::function<void()>& work);
    // Sends the load-board message, then takes the vehicle's lifecycle step (statement and log line) for
    // every selected vehicle; nothing changes when the message could not be sent.
    void sendThenUpdateSelected(const QStringList& message, void (VehicleLifecycle::*step)(qint64));
    void locationStateFilter();
    void driverFilter();
    void readyToTransportFilter();
};

} // namespace hb
