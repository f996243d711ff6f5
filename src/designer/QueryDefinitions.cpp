/*
 * Builds the queries page on ObjectDefinitions and fills a query's column and parameter lists from
 * its SQL. The constructor declares the CONSULTAS row, two visible details and one hidden levels
 * detail, and names the four tables a packaged query carries. deriveColumns() first saves the
 * current query. It then runs the SQL on the data connection to collect the result columns, their
 * origins and the parameter names, and looks up titles and formats in the dictionary's CAMPOS.
 * Finally it rewrites CONSULTAS_CAMPOS and appends missing CONSULTAS_PARAMS through the datasets
 * inside one dictionary transaction; on failure every dataset is cancelled and reread.
 */
#include "designer/QueryDefinitions.h"

#include "common/dataset/Dataset.h"
#include "common/db/ColumnOrigin.h"
#include "common/db/Connection.h"
#include "common/db/SqlText.h"
#include "common/db/StatementRunner.h"
#include "designer/DesignerWrites.h"

QueryDefinitions::QueryDefinitions(DesignerWrites &writes)
    : ObjectDefinitions(writes, DesignerPage::Queries,
                        QStringLiteral("CONSULTA:S50 DESCRICAO:S255 SQL:M DRILLDOWN:S50"),
                        {QStringLiteral("da Consulta"), QStringLiteral("A Consulta"), deleteQuestionText()})
{
    // The results and parameters details are ordered by ORDEM; deriveColumns writes ORDEM for the
    // result columns as 10, 20, 30 and so on.
    mColumns = &addDetail(QStringLiteral("CONSULTAS_CAMPOS"),
                          QStringLiteral("CONSULTA:S50 ORDEM:N CAMPO:S50 TITULO:S50 FORMATACAO:S50 TAMANHO:N "
                                         "TOTALIZAR:S1"),
                          QStringLiteral("ORDEM"));
    mParameters = &addDetail(QStringLiteral("CONSULTAS_PARAMS"),
                             QStringLiteral("CONSULTA:S50 ORDEM:N PARAMETRO:S50 TITULO:S50 TAMANHO:N LOOKUP:S50"),
                             QStringLiteral("ORDEM"));
    addHiddenDetail(QStringLiteral("CONSULTAS_NIVEIS"), QStringLiteral("CONSULTA:S50 ORDEM:N DEFINICAO:M"),
                    QStringLiteral("ORDEM"));
    // The columns detail is the first detail, keyed on CAMPO; the message is what a save shows for
    // a column row that has content but no CAMPO.
    setFirstDetail(*mColumns, QStringLiteral("CAMPO"),
                   QStringLiteral("Informe o Campo (Coluna \"Campo\") Antes de Gravar..."), true);
    // Packaging a query by its CONSULTA key carries all four tables, including the levels detail
    // that no page shows.
    setPackage(QStringLiteral("CONSULTA"), {QStringLiteral("CONSULTAS"), QStringLiteral("CONSULTAS_NIVEIS"),
                                            QStringLiteral("CONSULTAS_CAMPOS"), QStringLiteral("CONSULTAS_PARAMS")});
}

QString QueryDefinitions::deleteQuestionText()
{
    return QStringLiteral("Confirme a Exclusão\r\nda Consulta");
}

void QueryDefinitions::deriveColumns(Connection &data)
{
    // Saving first means the SQL read below is the stored text and currentCode names a posted row;
    // a save that throws stops the derive before anything runs.
    save();
    const QString code = currentCode();
    if (code.isEmpty())
        return;
    const QString text = objects().fieldByName(QStringLiteral("SQL")).asString();

    // The developer's SQL runs for real: whatever it writes is undone.
    QStringList names;
    QStringList origins;
    QStringList parameters;
    {
        StatementRunner runner(data);
        const QStringList statements = runner.statementsOf(text);
        for (const QString &statement : statements) {
            for (const QString &name : SqlText::parameterNames(statement)) {
                // Names are gathered across every statement, each once, in first-seen order; names
                // starting with '@' are neither collected nor bound.
                if (!name.startsWith(QLatin1Char('@')) && !parameters.contains(name))
                    parameters << name;
            }
        }
        // Every collected parameter is bound to a null QVariant, so the SQL runs with all of its
        // parameters NULL.
        SqlParams empty;
        for (const QString &name : std::as_const(parameters))
            empty.set(name, QVariant());
        // The savepoint lives only to the end of this block, so the data connection's work is
        // undone before any dictionary write starts.
        Savepoint undone(data);
        for (const QString &statement : statements) {
            std::unique_ptr<Cursor> cursor = data.query(statement, empty, runner.sessionParams());
            // A statement without result columns is skipped, and each one with columns replaces
            // the lists, so the last such statement decides them: "DELETE ...; SELECT A, B FROM T"
            // gives A and B.
            if (cursor->columnCount() == 0)
                continue;
            names.clear();
            origins.clear();
            for (int i = 0; i < cursor->columnCount(); ++i) {
                names << cursor->columnName(i);
                origins << ColumnOrigin::of(data, *cursor, i);
            }
        }
    }

    Connection &dictionary = mWrites.dictionary();
    QList<std::pair<QString, QString>> described;
    // described stays index-aligned with names: each origin adds one pair, empty when the origin
    // is empty or CAMPOS has no row. "CLIENTES.NOME" looks up table CLIENTES and field NOME.
    for (const QString &origin : std::as_const(origins)) {
        const RowSet field = origin.isEmpty()
                                 ? RowSet()
                                 : dictionary.select(QStringLiteral("SELECT TITULO, FORMATACAO FROM CAMPOS WHERE TABELA = :T "
                                                                    "AND CAMPO = :C"),
                                                     {{QStringLiteral("T"), origin.section(QLatin1Char('.'), 0, 0)},
                                                      {QStringLiteral("C"), origin.section(QLatin1Char('.'), 1)}});
        described.append(field.isEmpty() ? std::pair<QString, QString>()
                                         : std::pair{field.value(0, 0).toString(), field.value(0, 1).toString()});
    }
    // Listed parameters are compared trimmed and uppercased; the names taken from the SQL are
    // compared exactly as SqlText returned them.
    QStringList listed;
    const RowSet listedRows = dictionary.select(
        QStringLiteral("SELECT PARAMETRO FROM CONSULTAS_PARAMS WHERE CONSULTA = :C"), {{QStringLiteral("C"), code}});
    for (const QVariantList &r : listedRows.rows())
        listed << r.value(0).toString().trimmed().toUpper();

    bool reposted = false;
    try {
        Transaction together(dictionary);
        // The old column rows go through deleteLogged, which writes their audit rows, and the
        // dataset is reread before the new rows are appended.
        mWrites.deleteLogged(*mColumns, QStringLiteral("CONSULTA = :C"), {{QStringLiteral("C"), code}});
        mColumns->refresh();
        for (int i = 0; i < names.size(); ++i) {
            mColumns->append();
            // ORDEM is i * 10 + 10: i = 0 gives 10, i = 2 gives 30.
            mColumns->fieldByName(QStringLiteral("ORDEM")).setValue(i * 10 + 10);
            // Each value is cut to 50 characters, the size the detail spec gives CAMPO, TITULO and
            // FORMATACAO.
            mColumns->fieldByName(QStringLiteral("CAMPO")).setValue(names.at(i).left(50));
            mColumns->fieldByName(QStringLiteral("TITULO")).setValue(described.at(i).first.left(50));
            mColumns->fieldByName(QStringLiteral("FORMATACAO")).setValue(described.at(i).second.left(50));
            mColumns->post();
            reposted = true;
        }
        for (const QString &name : std::as_const(parameters)) {
            if (listed.contains(name))
                continue;
            mParameters->append();
            mParameters->fieldByName(QStringLiteral("PARAMETRO")).setValue(name.left(50));
            mParameters->post();
            reposted = true;
        }
        // The columns' deletes alone re-post the query too.
        if (!reposted) {
            objects().edit();
            objects().post();
        }
        together.commit();
    } catch (...) {
        // Everything of the derive was rolled back: show what is stored.
        mColumns->cancel();
        mParameters->cancel();
        objects().cancel();
        // Rereading after the cancels drops whatever the datasets still show from posts that the
        // rollback undid.
        objects().refreshRecord();
        mColumns->refresh();
        mParameters->refresh();
        throw;
    }
    // Only after the commit is the query marked unchanged, so a successful derive leaves no
    // unsaved work on the page.
    mWrites.setChanged(objects(), false);
}
