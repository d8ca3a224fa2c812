// The child-window base of every job view: a borderless, always maximised window inside the main
// window's MDI area. It keeps the view's grid highlight rules and a view title, and offers the hooks
// the main window calls for handed-over documents and dropped files.
#pragma once

#include "ksGridHighLight.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace hb {

class TfrmMDIChildBase : public QWidget
{
    Q_OBJECT
public:
    // The caption (windowTitle) is the job tab the view belongs to.
    explicit TfrmMDIChildBase(QWidget* parent = nullptr);
    ~TfrmMDIChildBase() override;

    // The rules the view's grids are painted with; the view registers them when it is created.
    const QList<TksGridHighLight>& GridHighlights() const { return m_gridHighlights; }
    void AddGridHighlight(const QString& fieldName, const QVariant& value, quint8 kind, quint32 color,
                          quint32 selectedColor, quint32 fontColor, quint32 selectedFontColor);
    // Drops one rule (a rule whose field the view's rows do not have); false when out of range.
    bool RemoveGridHighlight(int index);

    // Free text a view may show as its title (not the caption, which names the job tab).
    const QString& viewTitle() const { return m_viewTitle; }
    void setViewTitle(const QString& title);

    // Called before Delete removes a row; nothing in the base.
    virtual void BeforeDeleteRecord(const QString& key);
    // The noun of a record of this view; empty in the base.
    virtual QString GetRecordKindName() const;

    // A document handed over by another instance names a key value of this view: views with a
    // key-field sub-filter apply it and answer true. The base has none.
    virtual bool applyKeySubFilter(qint64 key);

    // Dropped files: whether the view takes them at all (vehicle lists do) and the handler that gets
    // the local paths of the dropped or saved files.
    virtual bool acceptsFileDrops() const;
    virtual void filesDropped(const QStringList& paths);

    // The main window calls these when the view becomes the one in front (also when it is brought to the
    // front again) and when another view takes its place. Nothing in the base.
    virtual void activateView();
    virtual void deactivateView();

signals:
    void viewTitleChanged(const QString& title);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QList<TksGridHighLight> m_gridHighlights;
    QString m_viewTitle;
};

} // namespace hb
