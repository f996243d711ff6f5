#include "engine/grids/FlexibleGrid.h"

#include "common/Errors.h"
#include "common/db/ServerProcedure.h"
#include "common/db/StatementRunner.h"

namespace {

const QStringList &flexibleKeyNames()
{
    static const QStringList names{QStringLiteral("FORMULARIO_ORIGEM"), QStringLiteral("TAB_MASTER_ORIGEM"),
                                   QStringLiteral("REG_MASTER_ORIGEM"), QStringLiteral("PRE_PRODUTO")};
    return names;
}

// `typed` as FlexibleGrid::isTyped(name) says, known where the fields are
// made without looking the name up.
FieldDefinition flexibleField(const QString &name, FieldKind kind, int size = 0, bool typed = false)
{
    FieldDefinition def{name, kind, size};
    def.readOnly = !typed;
    return def;
}

}  // namespace

FlexibleGrid::FlexibleGrid(Connection &data, Connection &dictionary, QVariantList origin)
    : mData(data), mDictionary(dictionary), mOrigin(std::move(origin))
{
    mRows = std::make_unique<Dataset>(mData, QStringLiteral("GRADE_FLEXIVEL"));
    for (const QString &key : flexibleKeyNames())
        mRows->addField(flexibleField(key, FieldKind::Number));
    mDescriptionIndex = mRows->addField(flexibleField(QStringLiteral("DESCRICAO"), FieldKind::Memo)).index();
    mColourIndex = mRows->addField(flexibleField(QStringLiteral("COR"), FieldKind::String, 20, true)).index();
    mRows->addField(flexibleField(QStringLiteral("TIPO"), FieldKind::String, 20));
    for (int line = 1; line <= 6; ++line)
        mTitleIndex[size_t(line - 1)] = mRows->addField(flexibleField(titleField(line), FieldKind::String, 40)).index();
    for (int line = 1; line <= 7; ++line)
        for (int column = 1; column <= 15; ++column)
            mLineIndex[size_t(line - 1)][size_t(column - 1)] =
                mRows->addField(line == 1 ? flexibleField(lineField(line, column), FieldKind::String, 5)
                                          : flexibleField(lineField(line, column), FieldKind::Number, 0,
                                                          isTypedCell(line, column)))
                    .index();
    mRows->setKeyFields(flexibleKeyNames() + QStringList{QStringLiteral("COR")});
    // The procedure decides which colours a line has.
    mRows->events().beforeInsert = [](Dataset &) { throw SilentAbort(); };
    Filter filter;
    for (int i = 0; i < flexibleKeyNames().size(); ++i)
        filter.where(flexibleKeyNames().at(i), Filter::Op::Equal, mOrigin.value(i));
    mRows->setFilter(filter);
}

QString FlexibleGrid::lineField(int line, int column)
{
    // Asked for every cell each time the window lays its panels out: made once.
    static const QList<QStringList> names = [] {
        QList<QStringList> lines;
        for (int l = 1; l <= 7; ++l) {
            QStringList columns;
            for (int c = 1; c <= 15; ++c)
                columns << QStringLiteral("LINHA_%1_%2").arg(l, 2, 10, QLatin1Char('0')).arg(c, 2, 10, QLatin1Char('0'));
            lines << columns;
        }
        return lines;
    }();
    if (line >= 1 && line <= 7 && column >= 1 && column <= 15)
        return names.at(line - 1).at(column - 1);
    return QStringLiteral("LINHA_%1_%2").arg(line, 2, 10, QLatin1Char('0')).arg(column, 2, 10, QLatin1Char('0'));
}

QString FlexibleGrid::titleField(int line)
{
    return QStringLiteral("TITULO_%1").arg(line, 2, 10, QLatin1Char('0'));
}

bool FlexibleGrid::isTyped(const QString &field)
{
    if (field == QLatin1String("COR"))
        return true;
    static const QStringList typed = [] {
        QStringList cells;
        for (int line = 1; line <= 7; ++line)
            for (int column = 1; column <= 15; ++column)
                if (isTypedCell(line, column))
                    cells << lineField(line, column);
        return cells;
    }();
    return typed.contains(field);
}

void FlexibleGrid::call(const QString &procedure)
{
    // Whole or not at all, as a server procedure is: a stored text failing
    // half-way must not leave the line's rows deleted and not laid out again,
    // and a failure inside the window's transaction costs it nothing. On
    // SQLite outside a transaction it is also one commit instead of one per
    // statement.
    StatementRunner runner(mData);
    ServerProcedure::callWhole(runner, mDictionary, procedure, mOrigin);
}

void FlexibleGrid::open()
{
    call(QStringLiteral("GERAR_GRADE_FLEXIVEL"));
    if (mRows->isActive())
        mRows->refresh();
    else
        mRows->open();
}

void FlexibleGrid::save()
{
    if (mRows->isEditing())
        mRows->post();
    mRows->close();
    call(QStringLiteral("RETORNO_GRADE_FLEXIVEL"));
}

void FlexibleGrid::cancel()
{
    if (mRows->isEditing())
        mRows->cancel();
    mRows->close();
}
