/*
 * Builds the widgets the designer pages share: data grids, toolbar buttons and the audit part of a
 * technical sheet. It also places and closes a window through its MDI frame. Each builder parents
 * its widgets to the widget passed in.
 */
#include "designer/ui/DesignerChild.h"

#include "common/dataset/Dataset.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/RecordBinder.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QToolButton>

DataGrid *DesignerChild::grid(QWidget *parent, Dataset &ds, const QList<std::pair<QString, QString>> &columns)
{
    auto *g = new DataGrid(parent);
    g->setObjectName(QStringLiteral("Grid_") + ds.table());
    QList<GridColumn> cols;
    for (const auto &[field, title] : columns) {
        GridColumn c;
        c.field = field;
        c.title = title;
        // For example, "LK_TIPO_MEDIDA" gets the ellipsis button and is read-only, while "TITULO"
        // gets neither.
        c.ellipsis = field.startsWith(QLatin1String("LK_"));
        c.readOnly = c.ellipsis;
        cols << c;
    }
    g->setDataset(&ds, cols);
    return g;
}

QToolButton *DesignerChild::button(QWidget *parent, const QString &name, const QString &caption,
                                  std::function<void()> action)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(caption);
    // An empty action leaves the button unconnected; the connection's context is parent, so it
    // ends with the parent.
    if (action)
        QObject::connect(b, &QToolButton::clicked, parent, [action] { ErrorReporter::guarded(action); });
    return b;
}

void DesignerChild::place(QWidget *window, QSize size)
{
    // Only a window whose direct parent is an MDI subwindow is moved; any other window is left
    // where it is.
    auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget());
    if (!frame)
        return;
    frame->move(1, 1);
    // Never narrower than its buttons' captions: a main window sized
    // before it was maximised gives a child size that would cut them.
    if (size.width() > 0 && size.height() > 0)
        frame->resize(size.expandedTo(frame->minimumSizeHint()));
}

void DesignerChild::close(QWidget *window)
{
    // Closing the subwindow closes the window inside it; a window outside an MDI area is closed
    // itself.
    QWidget *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget()) ? window->parentWidget() : window;
    frame->close();
}

QFormLayout *DesignerChild::auditSheet(QWidget *sheet, RecordBinder &binder)
{
    auto *layout = new QFormLayout(sheet);
    auto *customised = new QCheckBox(QStringLiteral("Customizado"), sheet);
    customised->setObjectName(QStringLiteral("ChkCustomizado"));
    binder.bind(customised, QStringLiteral("CUSTOMIZADO"));
    layout->addRow(customised);
    for (const auto &[column, caption] :
         QList<std::pair<QString, QString>>{{QStringLiteral("DATA_CRIACAO"), QStringLiteral("Data e Hora de Criação")},
                                            {QStringLiteral("LOGIN_CRIACAO"), QStringLiteral("Login de Criação")},
                                            {QStringLiteral("ULTIMA_ALTERACAO"),
                                             QStringLiteral("Data e Hora de Ultima Alteração")},
                                            {QStringLiteral("LOGIN_ALTERACAO"), QStringLiteral("Login da Alteração")}}) {
        auto *edit = new QLineEdit(sheet);
        // The stamps are display only; the binder fills them from the current row.
        edit->setReadOnly(true);
        edit->setObjectName(QStringLiteral("Edt_") + column);
        binder.bind(edit, column);
        layout->addRow(caption, edit);
    }
    return layout;
}
