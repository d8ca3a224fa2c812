#include "FMainBase.h"

#include "FMDIChildBase.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QVBoxLayout>

namespace hb {

namespace {

// Numbers on the status bar are always grouped the same way, whatever the desktop's language.
const QLocale& statusLocale()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString grouped(qint64 n)
{
    return statusLocale().toString(n);
}

QString grouped(double v, int decimals)
{
    return statusLocale().toString(v, 'f', decimals);
}

// Updates of a widget suspended for a scope and always resumed.
class UpdatesSuspended
{
public:
    explicit UpdatesSuspended(QWidget* w) : m_w(w), m_was(w->updatesEnabled()) { m_w->setUpdatesEnabled(false); }
    ~UpdatesSuspended() { m_w->setUpdatesEnabled(m_was); }
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

private:
    QWidget* m_w;
    bool m_was;
};

} // namespace

const QStringList& TfrmMainBase::designTabs()
{
    static const QStringList tabs{QStringLiteral(" Summary "),
                                  QStringLiteral(" Locate "),
                                  QStringLiteral(" Bidnest Locate "),
                                  QStringLiteral(" QA "),
                                  QStringLiteral(" Pre-Sale "),
                                  QStringLiteral(" Live "),
                                  QStringLiteral(" UnAwarded "),
                                  QStringLiteral(" UnPaid "),
                                  QStringLiteral(" Needs Release"),
                                  QStringLiteral(" Need Transport "),
                                  QStringLiteral(" Awaiting Title "),
                                  QStringLiteral(" Arbitration "),
                                  QStringLiteral(" Watch "),
                                  QStringLiteral(" Users "),
                                  QStringLiteral(" VB ")};
    return tabs;
}

TfrmMainBase::TfrmMainBase(QWidget* parent) : QMainWindow(parent)
{
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top panel: the selected job's caption on the left, the tabs at the right end.
    auto* top = new QFrame(central);
    top->setObjectName(QStringLiteral("pnlTop"));
    top->setFrameShape(QFrame::StyledPanel);
    // The panel and its caption read out the selected job, not a fixed name.
    top->setAccessibleDescription(tr("Jobs panel"));
    top->setToolTip(tr("Double-click to copy the list of tabs"));
    m_topPanel = top;
    top->setAccessibleName(tr("Jobs"));
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(6, 2, 2, 0);
    m_topCaption = new QLabel(tr("Jobs"), top);
    m_topCaption->setObjectName(QStringLiteral("lblJob"));
    m_topCaption->setAccessibleDescription(tr("Selected job"));
    QFont bold = m_topCaption->font();
    bold.setBold(true);
    m_topCaption->setFont(bold);
    m_tabBar = new QTabBar(top);
    m_tabBar->setObjectName(QStringLiteral("tabJobs"));
    m_tabBar->setAccessibleName(tr("Job tabs"));
    m_tabBar->setExpanding(false);
    m_tabBar->setDrawBase(false);
    topRow->addWidget(m_topCaption);
    topRow->addStretch(1);
    topRow->addWidget(m_tabBar, 0, Qt::AlignBottom);
    top->installEventFilter(this);
    column->addWidget(top);

    m_mdiArea = new QMdiArea(central);
    m_mdiArea->setObjectName(QStringLiteral("mdiJobs"));
    m_mdiArea->setAccessibleName(tr("Job view"));
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_mdiArea, 1);
    // A tab without a view shows this empty page, not the view that happened to be in front.
    m_emptyPage = new QFrame(central);
    m_emptyPage->setObjectName(QStringLiteral("pnlNoJobView"));
    m_emptyPage->setAccessibleName(tr("No view for this job"));
    m_emptyPage->hide();
    column->addWidget(m_emptyPage, 1);
    setCentralWidget(central);

    // Status bar: panel 0 takes whatever the transfer panel and the row counter leave.
    auto* panels = new QWidget(this);
    auto* row = new QHBoxLayout(panels);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Each panel reads out its text ("All Rows: 800", "Connection lost..."); what it is for is its
    // description.
    const QString names[3] = {tr("Status"), tr("Transfer progress"), tr("Row counter")};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(panels);
        label->setObjectName(QStringLiteral("pnlStatus%1").arg(i));
        label->setAccessibleDescription(names[i]);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setMinimumWidth(0);
        m_panels[i] = label;
    }
    const QFontMetrics fm(m_panels[0]->font());
    m_panels[1]->setFixedWidth(fm.horizontalAdvance(QStringLiteral("Connecting...")) + 24);
    m_panels[2]->setFixedWidth(fm.horizontalAdvance(QStringLiteral("9,999,999 of 9,999,999 ( 100.0% )")) + 16);
    m_panels[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_panels[0], 1);
    row->addWidget(m_panels[1]);
    row->addWidget(m_panels[2]);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(panels, 1);

    connect(m_tabBar, &QTabBar::currentChanged, this, &TfrmMainBase::onTabChanged);
    setTabs(designTabs());

    // The frame's keyboard rules apply wherever the focus is inside the window.
    qApp->installEventFilter(this);
}

TfrmMainBase::~TfrmMainBase()
{
    qApp->removeEventFilter(this);
}

void TfrmMainBase::addJobView(TfrmMDIChildBase* view)
{
    QMdiSubWindow* frame = m_mdiArea->addSubWindow(view, Qt::SubWindow | Qt::FramelessWindowHint);
    // No system menu: its shortcuts would close or cycle the job views from the keyboard.
    frame->setSystemMenu(nullptr);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // A view that closes itself takes its frame along.
    connect(view, &QObject::destroyed, frame, &QObject::deleteLater);
    frame->showMaximized();
}

QList<TfrmMDIChildBase*> TfrmMainBase::jobViews() const
{
    QList<TfrmMDIChildBase*> views;
    for (QMdiSubWindow* frame : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto* v = qobject_cast<TfrmMDIChildBase*>(frame->widget()))
            views << v;
    return views;
}

TfrmMDIChildBase* TfrmMainBase::activeView() const
{
    return m_front.data();
}

TfrmMDIChildBase* TfrmMainBase::findJobView(const QString& caption) const
{
    const QString key = tabKey(caption);
    for (TfrmMDIChildBase* v : jobViews())
        if (tabKey(v->windowTitle()) == key)
            return v;
    return nullptr;
}

QStringList TfrmMainBase::tabs() const
{
    QStringList list;
    for (int i = 0; i < m_tabBar->count(); ++i)
        list << m_tabBar->tabText(i);
    return list;
}

void TfrmMainBase::setTabs(const QStringList& tabs)
{
    const QSignalBlocker block(m_tabBar);
    while (m_tabBar->count() > 0)
        m_tabBar->removeTab(m_tabBar->count() - 1);
    for (const QString& t : tabs) {
        // Keep "&" literal: a tab caption is a name, not a mnemonic.
        const int i = m_tabBar->addTab(QString(t).replace(u'&', QStringLiteral("&&")));
        m_tabBar->setTabToolTip(i, t.trimmed());
    }
}

void TfrmMainBase::replaceJobTabs(const QStringList& tabs)
{
    setTabs(tabs);
    QSet<QString> keys;
    for (const QString& t : tabs)
        keys.insert(tabKey(t));
    for (TfrmMDIChildBase* v : jobViews())
        if (!keys.contains(tabKey(v->windowTitle())))
            v->close();
}

bool TfrmMainBase::selectTab(const QString& name)
{
    const QString key = tabKey(name);
    for (int i = 0; i < m_tabBar->count(); ++i) {
        if (tabKey(m_tabBar->tabText(i).replace(QStringLiteral("&&"), QStringLiteral("&"))) != key)
            continue;
        // Selecting the tab that is already current still brings its view forward.
        if (m_tabBar->currentIndex() == i)
            onTabChanged(i);
        else
            m_tabBar->setCurrentIndex(i);
        return true;
    }
    return false;
}

void TfrmMainBase::selectFirstTab()
{
    if (m_tabBar->count() == 0)
        return;
    if (m_tabBar->currentIndex() == 0)
        onTabChanged(0);
    else
        m_tabBar->setCurrentIndex(0);
}

QString TfrmMainBase::currentTabCaption() const
{
    const int i = m_tabBar->currentIndex();
    return i < 0 ? QString() : m_tabBar->tabText(i).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QString TfrmMainBase::tabsCommaText() const
{
    QStringList trimmed;
    for (const QString& t : tabs())
        trimmed << t.trimmed().replace(QStringLiteral("&&"), QStringLiteral("&"));
    return trimmed.join(u',');
}

void TfrmMainBase::onTabChanged(int index)
{
    if (index < 0)
        return;
    const QString caption = m_tabBar->tabText(index).replace(QStringLiteral("&&"), QStringLiteral("&"));
    m_topCaption->setText(caption);
    m_topPanel->setAccessibleName(caption.trimmed());
    if (TfrmMDIChildBase* view = findJobView(caption)) {
        const UpdatesSuspended suspended(this);
        m_emptyPage->hide();
        m_mdiArea->show();
        bringToFront(view);
    } else {
        // No view of this job: no other view's rows, tools or menus stay on screen, and the view that was
        // in front hears that it is not any more.
        m_mdiArea->hide();
        m_emptyPage->show();
        if (QPointer<TfrmMDIChildBase> previous = m_front) {
            m_front = nullptr;
            previous->deactivateView();
        }
    }
    emit tabChanged(caption);
}

void TfrmMainBase::bringToFront(TfrmMDIChildBase* view)
{
    auto* frame = qobject_cast<QMdiSubWindow*>(view->parentWidget());
    if (!frame)
        return;
    frame->showMaximized();
    m_mdiArea->setActiveSubWindow(frame);
    frame->raise();
    // The view that was in front hears that it is not any more before the new one is told it is.
    if (m_front != view) {
        QPointer<TfrmMDIChildBase> previous = m_front;
        m_front = view;
        if (previous)
            previous->deactivateView();
    }
    view->activateView();
}

QString TfrmMainBase::rowCounterText(qint64 count, qint64 total)
{
    if (total < 0)
        return QStringLiteral("All Rows: ") + grouped(count);
    if (total == 0)
        return grouped(count) + QStringLiteral(" of ") + grouped(total);
    return grouped(count) + QStringLiteral(" of ") + grouped(total) + QStringLiteral(" ( ") +
           grouped(double(count) * 100.0 / double(total), 1) + QStringLiteral("% )");
}

QString TfrmMainBase::transferText(qint64 total, qint64 done)
{
    // -1 is the connecting marker; it is checked before the small-transfer rule, which would hide it.
    if (total == -1)
        return QStringLiteral("Connecting...");
    if (total <= 4096)
        return {};
    return grouped(double(done) * 100.0 / double(total), 2) + u'%';
}

void TfrmMainBase::setRowCount(qint64 count, qint64 total)
{
    m_panels[2]->setText(rowCounterText(count, total));
    m_panels[2]->repaint();
}

void TfrmMainBase::setTransferProgress(qint64 total, qint64 done)
{
    m_panels[1]->setText(transferText(total, done));
    m_panels[1]->repaint();
}

void TfrmMainBase::setStatusText(const QString& text)
{
    m_panels[0]->setText(text);
}

QString TfrmMainBase::statusText(int panel) const
{
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}

QLabel* TfrmMainBase::statusPanel(int panel) const
{
    return panel >= 0 && panel < 3 ? m_panels[panel] : nullptr;
}

bool TfrmMainBase::event(QEvent* event)
{
    // Hints go to panel 0 instead of replacing the whole bar.
    if (event->type() == QEvent::StatusTip) {
        setStatusText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TfrmMainBase::closeJobViews()
{
    for (TfrmMDIChildBase* view : jobViews())
        view->close();
}

void TfrmMainBase::closeEvent(QCloseEvent* event)
{
    closeJobViews();
    QMainWindow::closeEvent(event);
}

bool TfrmMainBase::isSwallowedKey(const QKeyEvent* event)
{
    const auto mods =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    return mods == Qt::ControlModifier && (event->key() == Qt::Key_F4 || event->key() == Qt::Key_F6);
}

bool TfrmMainBase::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // Ctrl+F4 and Ctrl+F6 would close or cycle job views: nobody in this window gets them.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this && isSwallowedKey(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (watched == m_topPanel) {
            topPanelDoubleClicked();
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMainBase::topPanelDoubleClicked()
{
    QGuiApplication::clipboard()->setText(tabsCommaText());
}

} // namespace hb
