/*
 * Builds a dialog for browsing and choosing a dataset row. The dataset feeds a DatasetModel,
 * wrapped by a proxy that only bolds the search column's title and shown in a grid with single-row
 * selection under a search box. The dataset's current record and the grid's current row follow
 * each other in both directions, and m_syncing blocks each update from echoing back. Typing
 * searches the search column by prefix and moves the record; clicking a title sorts the dataset
 * and makes that column the search column.
 */
#include "cwLocateDialog.h"

#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/DatasetModel.h"
#include "shell/DialogService.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace hb {

namespace {

// The dataset's rows as they are, with the search column's title in bold.
class SearchTitleModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // -1 means no title is bold; setSearchColumn sets this and also signals the header to repaint.
    int boldColumn = -1;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role == Qt::FontRole && orientation == Qt::Horizontal && section == boldColumn) {
            // Starts from the application's header font, so only the weight changes.
            QFont font = QApplication::font("QHeaderView");
            font.setBold(true);
            return font;
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

} // namespace

TcwLocateDialog::TcwLocateDialog(ClientDataset* dataset, const QString& caption, const QString& searchField,
                                 QWidget* parent)
    : QDialog(parent), m_dataset(dataset)
{
    setObjectName(QStringLiteral("cwLocateDialog"));
    setWindowTitle(caption);

    // m_view is created as a SearchTitleModel here, which the static_cast in setSearchColumn
    // depends on.
    m_model = new DatasetModel(dataset, this);
    m_view = new SearchTitleModel(this);
    m_view->setSourceModel(m_model);

    auto* label = new QLabel(tr("Search:"), this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("edtSearch"));
    m_search->setAccessibleName(tr("Search"));
    label->setBuddy(m_search);
    // Lets eventFilter pass arrow and page keys from the search box to the grid.
    m_search->installEventFilter(this);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("gridLocate"));
    m_grid->setAccessibleName(caption.isEmpty() ? tr("Rows") : caption);
    m_grid->setModel(m_view);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Row height is the font height plus 6 pixels.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    // The indicator stays hidden until sortByColumn first sorts.
    m_grid->horizontalHeader()->setSortIndicatorShown(false);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(m_search, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addWidget(buttons);
    setTabOrder(m_search, m_grid);
    setTabOrder(m_grid, buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_search, &QLineEdit::textEdited, this, &TcwLocateDialog::search);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TcwLocateDialog::sortByColumn);
    connect(m_grid, &QTableView::doubleClicked, this, &QDialog::accept);
    // This is the grid-to-dataset direction; the currentChanged and rowsReset connections below
    // handle dataset to grid.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TcwLocateDialog::onGridRowChanged);
    if (dataset) {
        connect(dataset, &ClientDataset::currentChanged, this, &TcwLocateDialog::selectCurrent);
        connect(dataset, &ClientDataset::rowsReset, this, &TcwLocateDialog::selectCurrent);
        // setSearchColumn turns an out-of-range index into -1, which leaves no search column.
        if (!searchField.isEmpty())
            setSearchColumn(dataset->fieldIndex(searchField));
    }

    // Full screen width, at the top of the screen the parent is on.
    if (QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        // Two thirds of the available height, at least 360 and at most all of it; on a 900-pixel
        // area that is 600, placed 150 pixels below its top.
        resize(area.width(), qMin(area.height(), qMax(360, area.height() * 2 / 3)));
        move(area.left(), area.top() + (area.height() - height()) / 2);
    }
    // Selects the dataset's current row before showing, so the grid opens on that row.
    selectCurrent();
    m_search->setFocus();
}

bool TcwLocateDialog::execute(ClientDataset* dataset, const QString& caption, const QString& searchField,
                              QWidget* parent)
{
    TcwLocateDialog dialog(dataset, caption, searchField, parent);
    // The dialog lives on the stack and is gone when execute returns; the chosen row remains the
    // dataset's current record.
    return DialogService::exec(&dialog) == QDialog::Accepted;
}

void TcwLocateDialog::setSearchColumn(int column)
{
    // A missing dataset or an out-of-range column gives -1, which disables searching and bolds no
    // title.
    if (!m_dataset || column < 0 || column >= m_dataset->fieldCount())
        column = -1;
    m_searchColumn = column;
    auto* titles = static_cast<SearchTitleModel*>(m_view);
    const int old = titles->boldColumn;
    titles->boldColumn = column;
    const int count = m_view->columnCount();
    // Repaints from the lower of the old and new columns to the end, so both titles change: old 5
    // and new 2 covers 2..count-1, and an old -1 is clamped to 0.
    if (count > 0)
        emit m_view->headerDataChanged(Qt::Horizontal, qMax(0, qMin(old, column)), count - 1);
}

void TcwLocateDialog::sortByColumn(int column)
{
    if (!m_dataset || !m_dataset->isActive() || column < 0 || column >= m_dataset->fieldCount())
        return;
    // Sorting changes the row order, so the search is run again below to land on the first match
    // in the new order.
    m_dataset->sortBy({{column, true}});
    setSearchColumn(column);
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    m_grid->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
    if (!m_search->text().isEmpty())
        search(m_search->text());
}

void TcwLocateDialog::search(const QString& text)
{
    // Empty text does nothing, so clearing the search box leaves the current row.
    if (!m_dataset || !m_dataset->isActive() || m_searchColumn < 0 || text.isEmpty())
        return;
    const int rows = m_dataset->recordCount();
    // Scans from the top and the first prefix match wins; when no row matches, the current row
    // stays.
    for (int r = 0; r < rows; ++r) {
        if (m_dataset->displayText(r, m_searchColumn).startsWith(text, Qt::CaseInsensitive)) {
            m_dataset->setRecNo(r);
            selectCurrent();
            return;
        }
    }
}

void TcwLocateDialog::selectCurrent()
{
    // m_syncing breaks the loops from setRecNo through currentChanged back to here, and from
    // setCurrentIndex through currentRowChanged to onGridRowChanged.
    if (!m_dataset || m_syncing)
        return;
    const int row = m_dataset->recNo();
    // A current record outside the model's rows leaves the grid's selection unchanged.
    if (row < 0 || row >= m_view->rowCount())
        return;
    m_syncing = true;
    // Keeps the grid's current column (0 when there is none), so moving to another row does not
    // jump sideways.
    const QModelIndex index = m_view->index(row, qMax(0, m_grid->currentIndex().column()));
    m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_grid->scrollTo(index);
    m_syncing = false;
}

void TcwLocateDialog::onGridRowChanged()
{
    if (!m_dataset || m_syncing)
        return;
    const int row = m_grid->currentIndex().row();
    // Only a real row change is passed on, so the record that is already current is not set again.
    if (row >= 0 && row != m_dataset->recNo()) {
        m_syncing = true;
        m_dataset->setRecNo(row);
        m_syncing = false;
    }
}

bool TcwLocateDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Up, Down and the page keys in the search box move through the grid.
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The key goes to the grid, and returning true keeps the line edit from also handling
            // it.
            QCoreApplication::sendEvent(m_grid, event);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace hb
