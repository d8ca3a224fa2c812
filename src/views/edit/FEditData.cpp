/*
 * Adds a master dataset, created here as the first managed dataset and bound to dsMaster, whose
 * parameter "Key" selects the edited row. LoadRecord inserts and may post a new row, then sets
 * "Key", before the base's OpenRecord re-opens the managed datasets; OpenRecord then adds a blank
 * row when a new record still has no key and nothing came back. While the dialog is active the
 * session reports its window title as the user's activity, and AfterClose puts the earlier
 * activity back. Holding both mouse buttons on the client or bottom panel shows the current
 * activity as a tool tip until release.
 */
#include "FEditData.h"

#include "DataSource.h"

#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"
#include "session/DMainBASE.h"

#include <QEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace hb {

void setParamValue(ClientDataset* dataset, const QString& name, const QVariant& value)
{
    if (!dataset)
        return;
    // An invalid or null variant clears the parameter rather than becoming 0 or an empty string.
    if (!value.isValid() || value.isNull()) {
        dataset->setParamNull(name);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every integer width is passed on widened to 64 bits.
        dataset->setParamInteger(name, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        dataset->setParamFloat(name, value.toDouble());
        break;
    case QMetaType::QDateTime:
        dataset->setParamDateTime(name, value.toDateTime());
        break;
    case QMetaType::QDate:
        // A date is sent as the start of that day in local time.
        dataset->setParamDateTime(name, value.toDate().startOfDay());
        break;
    default:
        // Any other type is sent as its text form, for example a bool as "true".
        dataset->setParamString(name, value.toString());
        break;
    }
}

const QString& TfrmEditData::activityHintPrefix()
{
    static const QString prefix = QStringLiteral("WhyString of Log Changes Procedure: ");
    return prefix;
}

TfrmEditData::TfrmEditData(TdmMainBASE* session, QWidget* parent) : TfrmEditBase(session, parent)
{
    setObjectName(QStringLiteral("frmEditData"));
    setWindowTitle(tr("EditData"));
    setWindowFlags(windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint);
    // The dataset is a child of the dialog and uses the session's socket, or none without a
    // session.
    adsMaster = new ClientDataset(session ? session->socket() : nullptr, this);
    adsMaster->setObjectName(QStringLiteral("adsMaster"));
    dsMaster->setDataset(adsMaster);
    // Index 0 of the managed list, so the base's open, post and cancel steps include the master.
    AddManagedDataSet(adsMaster);
    pnlClient->installEventFilter(this);
    pnlBottom->installEventFilter(this);
}

TfrmEditData::~TfrmEditData()
{
    // The bound controls let go of the master before it dies with the other children.
    dsMaster->setDataset(nullptr);
}

void TfrmEditData::LoadRecord()
{
    const bool hasKey = adsMaster->hasParam(QStringLiteral("Key"));
    if (IsNew()) {
        if (hasKey)
            setParamValue(adsMaster, QStringLiteral("Key"), Key());
        if (!adsMaster->isActive())
            adsMaster->open();
        adsMaster->insert();
        InitNewRecord();
        // InitNewRecord may set fields while the row is inserted, which the dataset does not
        // signal, so the bound controls are told here.
        dsMaster->notifyDataChanged();
        // Example: InitNewRecord sets id to 42, so the row is modified, posted, and Key becomes
        // 42; the "Key" parameter set below then lets OpenRecord read that row back. A row
        // InitNewRecord left untouched is not posted and Key keeps the value passed in.
        if (adsMaster->isModified()) {
            const QStringList prime = adsMaster->primeFields();
            // Without a prime field the row could neither be read back nor removed on Cancel.
            if (prime.isEmpty())
                throw HbError(QStringLiteral("Prime Fields required"));
            adsMaster->post();
            setKey(adsMaster->fieldByName(prime.first()).value());
        }
    }
    // Set for existing and new records alike, with the key just taken from a posted new row.
    if (hasKey)
        setParamValue(adsMaster, QStringLiteral("Key"), Key());
}

void TfrmEditData::OpenRecord()
{
    TfrmEditBase::OpenRecord();
    // Only a new record that is still keyless and came back empty gets a row; controls are told
    // because the insert changes what they show.
    if (IsNew() && Key().isNull() && adsMaster->isActive() && adsMaster->isEmpty()) {
        adsMaster->insert();
        dsMaster->notifyDataChanged();
    }
}

void TfrmEditData::AfterClose(int modalResult)
{
    // The saved activity is restored only when this dialog reported itself, and only once until it
    // is reported again.
    if (m_activityReported) {
        m_activityReported = false;
        if (session())
            session()->reportActivity(m_savedActivity);
    }
    TfrmEditBase::AfterClose(modalResult);
}

void TfrmEditData::activated()
{
    if (m_activityReported)
        return;
    // Set even without a session, so the dialog is reported at most once until AfterClose clears
    // the flag.
    m_activityReported = true;
    if (session()) {
        m_savedActivity = session()->activityText();
        session()->reportActivity(windowTitle());
    }
}

void TfrmEditData::changeEvent(QEvent* event)
{
    // Only a change that leaves this window active and visible counts; deactivation is passed on
    // unchanged.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        activated();
    TfrmEditBase::changeEvent(event);
}

bool TfrmEditData::eventFilter(QObject* watched, QEvent* event)
{
    auto* panel = qobject_cast<QWidget*>(watched);
    if (panel && (panel == pnlClient || panel == pnlBottom)) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            const Qt::MouseButtons both = Qt::LeftButton | Qt::RightButton;
            // Both buttons must be held; a press while a hint is already shown changes nothing, so
            // m_savedHint keeps the panel's own tool tip.
            if ((me->buttons() & both) == both && !m_hintPanel) {
                m_hintPanel = panel;
                m_savedHint = panel->toolTip();
                const QString activity = session() ? session()->activityText() : QString();
                panel->setToolTip(activityHintPrefix() + activity + QStringLiteral("..."));
                QToolTip::showText(me->globalPosition().toPoint(), panel->toolTip(), panel);
            }
        } else if (event->type() == QEvent::MouseButtonRelease && m_hintPanel == panel) {
            panel->setToolTip(m_savedHint);
            QToolTip::hideText();
            m_hintPanel = nullptr;
        }
    }
    // The event is always passed on, so the panels still receive their clicks.
    return TfrmEditBase::eventFilter(watched, event);
}

} // namespace hb
