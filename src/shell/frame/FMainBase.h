// The frame every program's main window is built on: job tabs over an MDI area of maximised,
// borderless job views, the top panel, the three-panel status bar and the keyboard rules of the frame.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTabBar;

namespace hb {

class TfrmMDIChildBase;

class TfrmMainBase : public QMainWindow
{
    Q_OBJECT
public:
    // The tab captions before any login.
    static const QStringList& designTabs();

    explicit TfrmMainBase(QWidget* parent = nullptr);
    ~TfrmMainBase() override;

    // Job views: each lives in a borderless, maximised MDI frame; closing the view removes the frame.
    void addJobView(TfrmMDIChildBase* view);
    QList<TfrmMDIChildBase*> jobViews() const;
    // The view brought to the front last (null when none is).
    TfrmMDIChildBase* activeView() const;
    // The view whose trimmed, upper-cased caption equals the trimmed, upper-cased name.
    TfrmMDIChildBase* findJobView(const QString& caption) const;

    // Tabs.
    QStringList tabs() const;
    // Replaces the tabs; a tab whose view does not exist stays on the row.
    void setTabs(const QStringList& tabs);
    // After a login: the user's tabs; every view that belongs to none of them is closed.
    void replaceJobTabs(const QStringList& tabs);
    // Selects the first tab that matches the name (trimmed, case-insensitive); false when none does.
    bool selectTab(const QString& name);
    void selectFirstTab();
    // The selected tab's caption as shown; empty when none is selected.
    QString currentTabCaption() const;
    // The tabs as one comma list (trimmed captions), as the role's tab setting is written.
    QString tabsCommaText() const;

    // Status bar.
    static QString rowCounterText(qint64 count, qint64 total);
    // Null string: the panel is cleared.
    static QString transferText(qint64 total, qint64 done);
    void setRowCount(qint64 count, qint64 total);
    void setTransferProgress(qint64 total, qint64 done);
    void setStatusText(const QString& text);
    QString statusText(int panel) const;
    QLabel* statusPanel(int panel) const;

    QTabBar* tabBar() const { return m_tabBar; }
    QLabel* topPanelCaption() const { return m_topCaption; }
    QWidget* topPanel() const { return m_topPanel; }
    QMdiArea* mdiArea() const { return m_mdiArea; }
    // What a tab without a view shows instead of the job views (an empty page).
    QWidget* emptyJobPage() const { return m_emptyPage; }
    // Closes every job view (each saves what it keeps, such as its column layouts, when it closes).
    void closeJobViews();

signals:
    // A tab was selected and its view (if any) is in front.
    void tabChanged(const QString& caption);

protected:
    bool event(QEvent* event) override;
    // The window closes: every job view is closed first.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The top panel was double-clicked: the tab list goes to the clipboard.
    virtual void topPanelDoubleClicked();

private:
    void onTabChanged(int index);
    void bringToFront(TfrmMDIChildBase* view);
    static QString tabKey(const QString& caption) { return caption.trimmed().toUpper(); }
    static bool isSwallowedKey(const QKeyEvent* event);

    QWidget* m_topPanel;
    QLabel* m_topCaption;
    QTabBar* m_tabBar;
    QMdiArea* m_mdiArea;
    QWidget* m_emptyPage;
    QLabel* m_panels[3];
    QPointer<TfrmMDIChildBase> m_front;
};

} // namespace hb
