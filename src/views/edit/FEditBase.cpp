/*
 * Implements the edit-dialog base: OK, Cancel and "&All" buttons placed by hand in the bottom
 * panel, and a fixed run of virtual steps around showing the dialog. Execute and ShowModeless both
 * reset the record state, run LoadRecord and then OpenRecord, and make sure InitializeOnce runs
 * once. Closing goes through CloseWithResult (validate, post, close) or cancelPressed (cancel the
 * datasets, close), followed by AfterClose and AfterCloseDone. The managed datasets are handed as
 * a span to the UCL helpers so they are opened, posted, cancelled and closed together.
 * FinalizeDialog runs at most once, from release or from the deferred-delete event.
 */
#include "FEditBase.h"

#include "ColumnWidths.h"
#include "DataSource.h"

#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"
#include "session/DMainBASE.h"
#include "shell/DialogService.h"
#include "shell/UCL.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <span>

namespace hb {

namespace {

// A view over the list's own storage; it is valid only while the list is unchanged, so each helper
// call takes a fresh one.
std::span<ClientDataset* const> datasets(const QList<ClientDataset*>& list)
{
    return {list.constData(), size_t(list.size())};
}

// The program's main window, for centring dialogs on it.
QWidget* mainWindowOf(const QWidget* dialog)
{
    // Uses the parent's window first; with no parent, the first visible top-level main window;
    // null leaves the dialog where it is.
    if (QWidget* p = dialog->parentWidget())
        return p->window();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

const QString& TfrmEditBase::validationHeading()
{
    static const QString heading = QStringLiteral("Record Not Validated Because: ");
    return heading;
}

TfrmEditBase::TfrmEditBase(TdmMainBASE* session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("frmEditBase"));
    setWindowTitle(tr("Edit"));

    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));

    btnOk = new QPushButton(tr("OK"), pnlBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), pnlBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnAnother = new QPushButton(tr("&All"), pnlBottom);
    btnAnother->setObjectName(QStringLiteral("btnAnother"));
    btnAnother->setAutoDefault(false);
    btnAnother->hide();
    // Buttons are at least 25 pixels high and the panel adds one gap above and one below: a
    // 23-pixel hint gives 25 + 2 * 4 = 33 pixels.
    const int h = qMax(btnOk->sizeHint().height(), 25);
    pnlBottom->setFixedHeight(h + 2 * kButtonGap);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlClient, 1);
    layout->addWidget(pnlBottom);

    connect(btnOk, &QPushButton::clicked, this, [this] { CloseWithResult(ResultOk); });
    connect(btnCancel, &QPushButton::clicked, this, &TfrmEditBase::cancelPressed);
    connect(btnAnother, &QPushButton::clicked, this, &TfrmEditBase::allPressed);

    // Created without a dataset; a derived dialog binds the edited record to it.
    dsMaster = new DataSource(nullptr, this);
    dsMaster->setObjectName(QStringLiteral("dsMaster"));
}

TfrmEditBase::~TfrmEditBase() = default;

TdmMainBASE* TfrmEditBase::session() const
{
    return static_cast<TdmMainBASE*>(m_session.data());
}

int TfrmEditBase::AddManagedDataSet(ClientDataset* dataset)
{
    // There is no duplicate check, so a dataset added twice appears twice in the list.
    m_managed.append(dataset);
    return int(m_managed.size()) - 1;
}

void TfrmEditBase::AddValidationError(const QString& text)
{
    m_validationErrors.append(text);
}

void TfrmEditBase::CloseWithResult(int result)
{
    // The list restarts with only the heading, so a Validate that adds nothing leaves exactly one
    // line, as the header's example expects.
    m_validationErrors.clear();
    m_validationErrors.append(validationHeading());
    if (!Validate()) {
        ShowValidationErrors();
        return;
    }
    // Cancel still validates but skips posting.
    if (result != ResultCancel) {
        // Written while the dialog is still open: when the server refuses the change the user sees why
        // and keeps what was typed.
        try {
            PostManagedDataSets();
        } catch (const HbError& e) {
            DialogService::error(e.message(), windowTitle(), this);
            return;
        }
    }
    if (m_modeless)
        finishModeless(result);
    else
        done(result);
}

// ---- Steps

void TfrmEditBase::InitializeOnce() {}

void TfrmEditBase::FinalizeDialog() {}

void TfrmEditBase::SaveColumnWidths(QTableView* grid)
{
    saveColumnWidths(objectName(), grid);
}

void TfrmEditBase::LoadColumnWidths(QTableView* grid)
{
    loadColumnWidths(objectName(), grid);
}

void TfrmEditBase::LoadRecord() {}

void TfrmEditBase::OpenRecord()
{
    RefreshManagedDataSets();
}

void TfrmEditBase::InitNewRecord() {}

void TfrmEditBase::AfterClose(int modalResult)
{
    // Every result except Cancel posts the managed datasets and ends here.
    if (modalResult != ResultCancel) {
        PostManagedDataSets();
        return;
    }
    ClientDataset* ds = dsMaster ? dsMaster->dataset() : nullptr;
    if (m_isNew && ds && ds->isActive() && !ds->isEmpty()) {
        // The record LoadRecord created for this dialog.
        try {
            ds->deleteRecord();
        } catch (const std::exception& e) {
            UCL::debugLog(QStringLiteral("Removing the new record failed:"), QString::fromUtf8(e.what()));
        }
    }
}

void TfrmEditBase::AfterCloseDone() {}

bool TfrmEditBase::Validate()
{
    return true;
}

void TfrmEditBase::ShowValidationErrors()
{
    DialogService::error(m_validationErrors.join(QLatin1Char('\n')), windowTitle(), this);
}

void TfrmEditBase::RefreshManagedDataSets()
{
    UCL::reopenDatasets(datasets(m_managed));
}

void TfrmEditBase::CancelManagedDataSets()
{
    UCL::cancelDatasets(datasets(m_managed));
}

void TfrmEditBase::PostManagedDataSets()
{
    UCL::postDatasets(datasets(m_managed));
}

void TfrmEditBase::CloseManagedDataSets()
{
    UCL::closeDatasets(datasets(m_managed));
}

void TfrmEditBase::prepare(const QVariant& key, bool isNew)
{
    // Reset before each showing so a flag from an earlier "&All" close does not carry over.
    m_needsFullRefresh = false;
    m_key = key;
    m_isNew = isNew;
    // LoadRecord runs first so parameters and any new row are in place before OpenRecord re-opens
    // the datasets.
    LoadRecord();
    OpenRecord();
}

void TfrmEditBase::runInitializeOnce()
{
    // Execute, ShowModeless and showEvent all call this; the first call runs InitializeOnce and
    // the flag stops later ones.
    if (!m_firstShowPending)
        return;
    m_firstShowPending = false;
    InitializeOnce();
}

int TfrmEditBase::Execute(const QVariant& key, bool isNew)
{
    m_modeless = false;
    prepare(key, isNew);
    runInitializeOnce();
    placeButtons();
    // Result 0 means no button closed the dialog; the mapping below turns it into Cancel.
    setResult(0);
    int result = DialogService::exec(this);
    if (result != ResultOk && result != ResultAll) {
        // Closed without a button (nobody could answer the dialog): the same as Cancel.
        if (result != ResultCancel)
            CancelManagedDataSets();
        result = ResultCancel;
    }
    AfterClose(result);
    AfterCloseDone();
    return result;
}

void TfrmEditBase::ShowModeless(const QVariant& key, bool isNew)
{
    m_modeless = true;
    prepare(key, isNew);
    runInitializeOnce();
    setResult(0);
    show();
    raise();
    activateWindow();
}

void TfrmEditBase::finishModeless(int result)
{
    // The result is set before AfterClose so that result() already holds the final value; release
    // then schedules deletion.
    setResult(result);
    hide();
    AfterClose(result);
    AfterCloseDone();
    release();
}

void TfrmEditBase::release()
{
    // m_finalized is shared with event(), so FinalizeDialog runs once whether release or the
    // deferred delete comes first.
    if (!m_finalized) {
        m_finalized = true;
        FinalizeDialog();
    }
    deleteLater();
}

// Cancel never validates or posts: pending changes are dropped, then the dialog closes the way its
// mode needs.
void TfrmEditBase::cancelPressed()
{
    if (m_modeless) {
        CancelManagedDataSets();
        finishModeless(ResultCancel);
        return;
    }
    CancelManagedDataSets();
    done(ResultCancel);
}

void TfrmEditBase::allPressed()
{
    CloseWithResult(ResultAll);
    // result() becomes ResultAll only when CloseWithResult really closed; a failed validation or
    // post leaves it at 0 and the flag unset. A modeless dialog can still be read here because its
    // deletion is deferred.
    if (result() == ResultAll)
        m_needsFullRefresh = true;
}

void TfrmEditBase::reject()
{
    cancelPressed();
}

void TfrmEditBase::placeButtons()
{
    if (!pnlBottom)
        return;
    const int w = pnlBottom->width();
    const int y = kButtonGap;
    int right = w - kButtonGap; // the next button ends here
    // Right to left: Cancel at the right edge, OK beside it, then "&All" if shown; hidden buttons
    // take no room. Example: a 400-pixel panel puts a 75-wide Cancel at x 321, OK at 242 and
    // "&All" at 163.
    for (QPushButton* b : {btnCancel, btnOk, btnAnother}) {
        if (!b || b->isHidden())
            continue;
        // Each button is at least 75 wide and as tall as the panel less one gap above and one
        // below.
        const QSize s(qMax(b->sizeHint().width(), 75), pnlBottom->height() - 2 * kButtonGap);
        b->setGeometry(right - s.width(), y, s.width(), s.height());
        right = b->x() - kButtonGap;
    }
}

void TfrmEditBase::showEvent(QShowEvent* event)
{
    runInitializeOnce();
    // Centres on the main window before the base handler shows it; the buttons are placed
    // afterwards, once the panel has its shown size.
    if (QWidget* main = mainWindowOf(this)) {
        QRect r = geometry();
        r.moveCenter(main->geometry().center());
        move(r.topLeft());
    }
    QDialog::showEvent(event);
    placeButtons();
}

void TfrmEditBase::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeButtons();
}

bool TfrmEditBase::event(QEvent* event)
{
    // Covers a deleteLater that did not go through release.
    if (event->type() == QEvent::DeferredDelete && !m_finalized) {
        m_finalized = true;
        FinalizeDialog();
    }
    return QDialog::event(event);
}

} // namespace hb
