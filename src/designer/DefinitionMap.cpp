/*
 * Builds, from the dictionary, the buttons that map one form: a form button, a column of rule
 * buttons under it for the first view's table, and one table head per view with that table's rule
 * buttons stacked below. MapPlacer holds the layout state: head() starts a new column and every
 * later rule() lands under the last head, so build must place each head before its rules. Every
 * query binds the form or table code as a parameter, and a rule gets a button only when its SQL
 * column holds non-blank text.
 */
#include "designer/DefinitionMap.h"

#include "common/Errors.h"
#include "common/db/Connection.h"

namespace {

// Table heads at y 78 line up with the first rule under the form button: 1 * 70 + 5 + 68 - 65 =
// 78.
constexpr int kMapFormTop = 5;
constexpr int kMapFormLeft = 10;
constexpr int kMapFormHeight = 68;
constexpr int kMapTableTop = 78;
// Head of view t sits at x = (t + 1) * 140, so the first table column (x 140) clears the form
// column, which ends at 10 + 120 = 130.
constexpr int kMapTableStep = 140;
constexpr int kMapRuleHeight = 62;

// Null values and text of only spaces both count as no SQL, so such a rule gets no button.
bool hasSql(const QVariant &value)
{
    return !value.toString().trimmed().isEmpty();
}

// Places rule buttons in columns: each under the head placed last, and
// numbers them across the whole map.
class MapPlacer
{
public:
    // Holds a reference, so the list must outlive the placer; every button is appended to it in
    // placement order.
    explicit MapPlacer(QList<MapButton> &buttons) : mButtons(buttons) {}

    // Resets the column count so the next rule goes straight under this button; the map-wide rule
    // counter keeps running.
    void head(MapButton button)
    {
        mHead = button.geometry;
        mInColumn = 0;
        mButtons << std::move(button);
    }

    // `prefix` + n for a numbered button; `name` as it is otherwise.
    void rule(MapButton::Kind kind, const QString &name, bool numbered, const QString &caption, const QString &hint,
              MapTarget target)
    {
        // The counter grows for every rule, numbered or not, so an unnumbered rule still uses up a
        // number: two final rules take 1 and 2, making the next integration INTEGRACAO_3.
        ++mNumber;
        ++mInColumn;
        MapButton b;
        b.kind = kind;
        b.name = numbered ? name + QString::number(mNumber) : name;
        b.caption = caption;
        b.hint = hint;
        // Each rule sits 70 below the previous; for a table head at top 78 and height 62, the
        // first rule lands at 70 + 78 + 62 - 65 = 145 and the second at 215, leaving 8 pixels
        // between 62-high buttons.
        b.geometry = QRect(mHead.left(), mInColumn * 70 + mHead.top() + mHead.height() - 65,
                           DefinitionMap::kButtonWidth, kMapRuleHeight);
        b.target = std::move(target);
        mButtons << std::move(b);
    }

private:
    QList<MapButton> &mButtons;
    // Geometry of the last head placed; an empty QRect until head() is first called.
    QRect mHead;
    int mInColumn = 0;
    // Counts every rule on the map, not per column, so numbered names stay unique across columns.
    int mNumber = 0;
};

} // namespace

// Throws UserError for an unknown code; the caption is the trimmed code itself and the hint the
// description as stored.
MapButton DefinitionMap::formButton(Connection &dictionary, const QString &form)
{
    const RowSet row = dictionary.select(
        QStringLiteral("SELECT FORMULARIO, DESCRICAO FROM FORMULARIOS WHERE FORMULARIO = :F"), {{QStringLiteral("F"), form}});
    if (row.isEmpty())
        throw UserError(QStringLiteral("O formulário \"%1\" não existe no dicionário.").arg(form));
    MapButton b;
    b.kind = MapButton::Kind::Form;
    b.name = QStringLiteral("FORMULARIO");
    b.caption = row.value(0, 0).toString().trimmed();
    b.hint = row.value(0, 1).toString();
    b.geometry = QRect(kMapFormLeft, kMapFormTop, kButtonWidth, kMapFormHeight);
    return b;
}

QList<MapButton> DefinitionMap::build(Connection &dictionary, const QString &form)
{
    QList<MapButton> buttons;
    MapPlacer place(buttons);
    // The form button is the first head, so the first view's whole-table rules and integrations
    // stack under it.
    place.head(formButton(dictionary, form));

    const RowSet views = dictionary.select(
        QStringLiteral("SELECT TABELA, DESCRICAO FROM VISOES WHERE FORMULARIO = :F ORDER BY ORDEM"),
        {{QStringLiteral("F"), form}});
    if (views.isEmpty())
        return buttons;

    // The whole-table rules and the integrations of the first view's table
    // alone stand under the form button.
    const QString first = views.value(0, 0).toString().trimmed();
    const RowSet table = dictionary.select(
        QStringLiteral("SELECT SQL_GRAVACAO_FINAL, SQL_VALIDACAO_FINAL, SQL_RESTRITIVA FROM TABELAS WHERE TABELA = :T"),
        {{QStringLiteral("T"), first}});
    // A table missing from TABELAS gets no whole-table rules, but its integrations are still read
    // below.
    if (!table.isEmpty()) {
        const struct
        {
            MapButton::Kind kind;
            const char *name;
            QString caption;
            const char *mode;
        } finals[] = {{MapButton::Kind::FinalSave, "GRAVACAO_FINAL", QStringLiteral("GRAVAÇÃO FINAL"), "TG"},
                      {MapButton::Kind::FinalValidation, "VALIDACAO_FINAL", QStringLiteral("VALIDAÇÃO FINAL"), "TV"},
                      {MapButton::Kind::Restrictive, "RESTRITIVA", QStringLiteral("RESTRITIVA"), "TR"}};
        // Index i walks the selected columns and the finals array together, so both must keep the
        // order GRAVACAO, VALIDACAO, RESTRITIVA; these buttons keep their fixed names and carry
        // the table code as hint.
        for (int i = 0; i < 3; ++i) {
            if (hasSql(table.value(0, i)))
                place.rule(finals[i].kind, QString::fromLatin1(finals[i].name), false, finals[i].caption, first,
                           {QString::fromLatin1(finals[i].mode), first, {}, 0});
        }
    }
    const RowSet integrations = dictionary.select(
        QStringLiteral("SELECT I.ORDEM, T.TABELA FROM INTEGRACOES I JOIN TIPOS_INTEGRACOES T ON T.TIPO = I.INTEGRACAO "
                       "WHERE I.TABELA = :T ORDER BY I.ORDEM"),
        {{QStringLiteral("T"), first}});
    // One button per integration row, captioned with the integration type's table; its ORDEM goes
    // into the target so the editor can open that exact row.
    for (const QVariantList &r : integrations.rows()) {
        const QString target = r.value(1).toString().trimmed();
        place.rule(MapButton::Kind::Integration, QStringLiteral("INTEGRACAO_"), true, target,
                   first + QLatin1Char('.') + target, {QStringLiteral("IN"), first, {}, r.value(0).toInt()});
    }

    // Views keep their ORDEM order; head n is named TABELA_n counting from 1, and its target has
    // an empty mode, which opens the table's field list.
    for (int t = 0; t < views.rowCount(); ++t) {
        const QString name = views.value(t, 0).toString().trimmed();
        MapButton head;
        head.kind = MapButton::Kind::Table;
        head.name = QStringLiteral("TABELA_") + QString::number(t + 1);
        head.caption = name;
        head.hint = views.value(t, 1).toString();
        head.geometry = QRect((t + 1) * kMapTableStep, kMapTableTop, kButtonWidth, kMapRuleHeight);
        head.target = {{}, name, {}, 0};
        place.head(std::move(head));

        // Totalization buttons come first in each column, before the per-field rules; their target
        // has no mode, like a lookup's.
        const RowSet totals = dictionary.select(
            QStringLiteral("SELECT CAMPO FROM TOTALIZACAO WHERE TABELA = :T ORDER BY ORDEM"), {{QStringLiteral("T"), name}});
        for (const QVariantList &r : totals.rows()) {
            const QString field = r.value(0).toString().trimmed();
            place.rule(MapButton::Kind::Totalization, QStringLiteral("TOTALIZACAO_"), true, field,
                       name + QLatin1Char('.') + field, {{}, name, field, 0});
        }
        const RowSet fields = dictionary.select(
            QStringLiteral("SELECT CAMPO, SQL_ROTINA, SQL_VALIDACAO, SQL_CALCULO, LOOKUP FROM CAMPOS WHERE TABELA = :T "
                           "ORDER BY ORDEM"),
            {{QStringLiteral("T"), name}});
        // A field may yield up to four buttons, in the order routine, validation, calculation,
        // lookup, all in the same column and each numbered from the shared counter.
        for (const QVariantList &r : fields.rows()) {
            const QString field = r.value(0).toString().trimmed();
            const QString hint = name + QLatin1Char('.') + field;
            if (hasSql(r.value(1)))
                place.rule(MapButton::Kind::Routine, QStringLiteral("ROTINA_"), true, field, hint,
                           {QStringLiteral("CR"), name, field, 0});
            if (hasSql(r.value(2)))
                place.rule(MapButton::Kind::Validation, QStringLiteral("VALIDACAO_"), true, field, hint,
                           {QStringLiteral("CV"), name, field, 0});
            if (hasSql(r.value(3)))
                place.rule(MapButton::Kind::Calculation, QStringLiteral("CALCULO_"), true, field, hint,
                           {QStringLiteral("CC"), name, field, 0});
            if (hasSql(r.value(4)))
                place.rule(MapButton::Kind::Lookup, QStringLiteral("LOOKUP_"), true, field, hint, {{}, name, field, 0});
        }
    }
    return buttons;
}
