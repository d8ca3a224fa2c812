// UCL: helpers over several datasets of a view or dialog.
#include "UCL.h"

#include "platform/middleware/ClientDataset.h"

#include <QApplication>

namespace hb::UCL {

namespace {

// The hourglass for the life of the object, also when an exception leaves the scope.
class WaitCursor
{
public:
    // Sets the override cursor only when the running application is a QApplication, since a plain
    // QCoreApplication has no cursor. m_set records whether the destructor must restore it.
    WaitCursor()
    {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_set = true;
        }
    }
    ~WaitCursor()
    {
        // Override cursors stack, so exactly one restore is paired with the one set.
        if (m_set)
            QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_set = false;
};

// Returns false for null, so callers need no separate null check.
bool editing(const ClientDataset* ds)
{
    return ds && (ds->state() == ClientDataset::State::Edit || ds->state() == ClientDataset::State::Insert);
}

} // namespace

void reopenDataset(ClientDataset* dataset)
{
    if (!dataset)
        return;
    // If open() throws, the exception reaches the caller and the destructor of wait still restores
    // the cursor.
    WaitCursor wait;
    dataset->close();
    dataset->open();
}

// Only datasets in edit or insert state are cancelled. Null entries and datasets that are only
// browsing are left alone.
void cancelDatasets(std::span<ClientDataset* const> datasets)
{
    for (ClientDataset* ds : datasets) {
        if (editing(ds))
            ds->cancel();
    }
}

void postDatasets(std::span<ClientDataset* const> datasets)
{
    for (ClientDataset* ds : datasets) {
        if (editing(ds))
            ds->post();
    }
}

void closeDatasets(std::span<ClientDataset* const> datasets)
{
    for (ClientDataset* ds : datasets) {
        if (ds)
            ds->close();
    }
}

// Each dataset gets its own wait cursor. An exception from one reopen ends the loop, so later
// datasets in the list are not reopened.
void reopenDatasets(std::span<ClientDataset* const> datasets)
{
    for (ClientDataset* ds : datasets)
        reopenDataset(ds);
}

} // namespace hb::UCL
