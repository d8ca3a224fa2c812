// A row of buttons that move through and edit the rows of a data source: first, prior, next, last,
// insert, delete, post, cancel and refresh. Each button is enabled only when its step makes sense.
#pragma once

#include <QWidget>
#include <functional>

class QToolButton;

namespace hb {

class DataSource;

class DbNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button
    {
        First,
        Prior,
        Next,
        Last,
        Insert,
        Delete,
        Post,
        Cancel,
        Refresh,
        ButtonCount
    };

    explicit DbNavigator(DataSource* source = nullptr, QWidget* parent = nullptr);

    DataSource* dataSource() const { return m_source; }
    void setDataSource(DataSource* source);

    QToolButton* button(Button b) const { return m_buttons[b]; }
    // The hint (tool tip) of a button.
    static QString hint(Button b);

    // Delete asks "Delete record?" first (on by default).
    void setConfirmDelete(bool on) { m_confirmDelete = on; }
    // What Refresh does; without one it re-opens the rows and returns to the current row by bookmark.
    // Errors of a refresh are ignored.
    void setRefreshHandler(std::function<void()> handler) { m_refresh = std::move(handler); }

    // Runs a button's step as a click does.
    void run(Button b);

public slots:
    void updateButtons();

private:
    void defaultRefresh();

    DataSource* m_source = nullptr;
    QMetaObject::Connection m_conn;
    QToolButton* m_buttons[ButtonCount] = {};
    bool m_confirmDelete = true;
    std::function<void()> m_refresh;
};

} // namespace hb
