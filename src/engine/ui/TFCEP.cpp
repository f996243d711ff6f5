/*
 * Looks up a postal code in table CEP on the data connection by city and street, lists code,
 * district and state, and stores the chosen row's code, or its REGISTRO_CEP key in by-record mode,
 * in mResult for the two subclasses to hand back. All keys go through one event filter on the two
 * editors and the grid: Enter moves from city to street, then to a search, then takes the row, and
 * Escape steps back one stage. showEvent clears editors, list and result, so every showing starts
 * empty.
 */
#include "engine/ui/TFCEP.h"

#include "common/log/LikePattern.h"
#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/Cursor.h"
#include "dialogs/ErrorReporter.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Upper-cased on both sides, accents included, as every search compares.
QString cepFoldedLike(const SqlDialect &dialect, const QString &column, const QString &parameter)
{
    // For column ENDERECO this gives the folded column, LIKE, the folded :ENDERECO parameter, and
    // ESCAPE '\', so a backslash in the bound pattern makes the next character literal.
    return dialect.caseFolded(column) + QStringLiteral(" LIKE ") + dialect.caseFolded(QLatin1Char(':') + parameter)
           + QStringLiteral(" ESCAPE '\\'");
}

} // namespace

PostalCodeSearch::PostalCodeSearch(bool byRecord, QWidget *parent)
    : QDialog(parent)
    , mByRecord(byRecord)
{
    setObjectName(byRecord ? QStringLiteral("FCEP_Novo") : QStringLiteral("FCEP"));
    setWindowTitle(QStringLiteral("Consulta de CEP"));
    auto *layout = new QGridLayout(this);
    EdtCidade = new QLineEdit(this);
    EdtCidade->setObjectName(QStringLiteral("EdtCidade"));
    EdtEndereco = new QLineEdit(this);
    EdtEndereco->setObjectName(QStringLiteral("EdtEndereco"));
    BtnConsultar = new QPushButton(QStringLiteral("Consultar"), this);
    // Without auto-default, Enter in an editor is not taken by the button; the event filter
    // decides what Enter does.
    BtnConsultar->setAutoDefault(false);
    Grid = new QTableWidget(0, 3, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels({QStringLiteral("CEP"), QStringLiteral("Bairro"), QStringLiteral("Estado")});
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    layout->addWidget(new QLabel(QStringLiteral("Cidade"), this), 0, 0);
    layout->addWidget(EdtCidade, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Endereço"), this), 1, 0);
    layout->addWidget(EdtEndereco, 1, 1);
    layout->addWidget(BtnConsultar, 1, 2);
    layout->addWidget(Grid, 2, 0, 1, 3);
    resize(520, 360);
    for (QWidget *w : {static_cast<QWidget *>(EdtCidade), static_cast<QWidget *>(EdtEndereco),
                       static_cast<QWidget *>(Grid)})
        w->installEventFilter(this);
    connect(BtnConsultar, &QPushButton::clicked, this, &PostalCodeSearch::search);
    // A double-click has already made its row current, so take reads the clicked row.
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { take(); });
}

void PostalCodeSearch::showEvent(QShowEvent *event)
{
    closeList();
    EdtCidade->clear();
    EdtEndereco->clear();
    mResult.clear();
    QDialog::showEvent(event);
    // Focus is set after the base showEvent, once the dialog is visible.
    EdtCidade->setFocus();
}

void PostalCodeSearch::closeList()
{
    Grid->setRowCount(0);
    Grid->hide();
}

void PostalCodeSearch::search()
{
    ErrorReporter::guarded([this] {
        if (!mData)
            throw UserError(QStringLiteral("Consulta de CEP sem conexão com os dados."));
        const SqlDialect &dialect = mData->dialect();
        QString sql = QStringLiteral("SELECT CEP, BAIRRO, ESTADO");
        if (mByRecord)
            sql += QStringLiteral(", REGISTRO_CEP");
        sql += QStringLiteral(" FROM CEP WHERE ") + cepFoldedLike(dialect, QStringLiteral("ENDERECO"), QStringLiteral("ENDERECO"))
               + QStringLiteral(" AND ") + cepFoldedLike(dialect, QStringLiteral("CIDADE"), QStringLiteral("CIDADE"))
               + QStringLiteral(" ORDER BY CEP");
        const RowSet rows = mData->select(sql, {{QStringLiteral("ENDERECO"), LikePattern::containsLiteral(EdtEndereco->text())},
                                                {QStringLiteral("CIDADE"), LikePattern::containsLiteral(EdtCidade->text())}});
        // Setting 0 first drops every item of the previous search before the new size is set.
        Grid->setRowCount(0);
        Grid->setRowCount(int(rows.rowCount()));
        for (int r = 0; r < rows.rowCount(); ++r) {
            for (int c = 0; c < 3; ++c)
                Grid->setItem(r, c, new QTableWidgetItem(rows.value(r, c).toString()));
            // The key the newer search hands back rides on the row.
            const QVariant result = mByRecord ? QVariant(QString::number(rows.value(r, 3).toLongLong()))
                                              : rows.value(r, 0);
            // The value sits on column 0's item, where take reads it.
            Grid->item(r, 0)->setData(Qt::UserRole, result);
        }
        Grid->show();
        // Making the first row current lets an immediate Enter in the grid take it.
        if (Grid->rowCount() > 0)
            Grid->setCurrentCell(0, 0);
        Grid->setFocus();
    });
}

void PostalCodeSearch::take()
{
    const int row = Grid->currentRow();
    // No current row, as with an empty list, takes nothing and leaves the dialog open.
    if (row < 0 || !Grid->item(row, 0))
        return;
    mResult = Grid->item(row, 0)->data(Qt::UserRole).toString();
    accept();
}

bool PostalCodeSearch::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are handled; every other event goes to the base filter untouched.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == EdtCidade) {
        if (enter) {
            EdtEndereco->setFocus();
            return true;
        }
        if (key == Qt::Key_Escape) {
            // Escape on the city editor clears the result before rejecting, so the caller reads an
            // empty result.
            mResult.clear();
            reject();
            return true;
        }
        // Any other key hides a list shown earlier and still goes on to the editor, since it is
        // not consumed here.
        closeList();
    } else if (watched == EdtEndereco) {
        if (enter) {
            search();
            return true;
        }
        if (key == Qt::Key_Escape) {
            // Escape from the street editor clears the city and returns to it, so a new search
            // starts from the beginning.
            EdtCidade->clear();
            EdtCidade->setFocus();
            return true;
        }
        closeList();
    } else if (watched == Grid) {
        if (enter) {
            take();
            return true;
        }
        if (key == Qt::Key_Escape) {
            // Escape from the list clears the street and returns there, keeping the city.
            EdtEndereco->clear();
            EdtEndereco->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
