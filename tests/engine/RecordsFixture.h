// A form window's records without widgets, for the tests of the record
// operations and the save: the sample session logged in as ADMIN (user 1)
// with every right on the sample forms, prompts answered from a list, and
// counts read on the session's own connection, which sees only what the
// window committed.
#pragma once

#include "SampleBusiness.h"
#include "SampleSession.h"
#include "ScriptedPrompts.h"

#include "common/dictionary/DictionaryRows.h"
#include "common/session/SessionState.h"
#include "engine/form/FormSession.h"
#include "engine/records/RecordOperations.h"
#include "engine/records/SavePipeline.h"

#include <memory>

// A whole number as either backend returns it (NUMERIC comes as Decimal).
inline qint64 wholeOf(const QVariant &value)
{
    return Decimal::fromVariant(value).value_or(Decimal()).toInt64();
}

struct RecordsEnv : SampleSession
{
    ScriptedPrompts prompts;

    explicit RecordsEnv(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        logIn();
    }
    // Over the sample extended by the program's own tables, made once (see
    // SampleSession).
    RecordsEnv(std::unique_ptr<TestInstallation> installation, const QString &name, const Extension &extend)
        : SampleSession(std::move(installation), name, extend)
    {
        logIn();
    }

    ~RecordsEnv()
    {
        windows.clear();
        session.executionLog.flush();
    }

    void logIn()
    {
        session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        for (const char *form : {"PEDIDOS", "CLIENTES"})
            grant(QString::fromLatin1(form), 1);
    }

    void grant(const QString &form, qint64 user, const QStringList &refused = {})
    {
        SqlParams p{{QStringLiteral("U"), user}, {QStringLiteral("F"), form}};
        QStringList set;
        for (const char *right : {"INCLUSAO", "ALTERACAO", "EXCLUSAO", "NAVEGACAO", "CANCELAMENTO"}) {
            const QString name = QString::fromLatin1(right);
            set << name;
            p.set(name, refused.contains(name) ? QStringLiteral("N") : QStringLiteral("S"));
        }
        session.dados->execute(QStringLiteral("DELETE FROM USUARIOS_FORMULARIOS WHERE USUARIO = :U AND FORMULARIO = :F"),
                               {{QStringLiteral("U"), user}, {QStringLiteral("F"), form}});
        session.dados->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, %1) "
                                              "VALUES (:U, :F, :%2)")
                                   .arg(set.join(QStringLiteral(", ")), set.join(QStringLiteral(", :"))),
                               p);
    }

    void addUser(qint64 user, const QString &login)
    {
        session.dados->execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, ATIVO) VALUES (:U, :L, 'S')"),
                               {{QStringLiteral("U"), user}, {QStringLiteral("L"), login}});
    }

    void restrict(qint64 user, const QString &table)
    {
        session.dados->execute(QStringLiteral("INSERT INTO USUARIOS_MASTER (USUARIO, TABELA) VALUES (:U, :T)"),
                               {{QStringLiteral("U"), user}, {QStringLiteral("T"), table}});
    }

    void tableSql(const QString &table, const QString &column, const QString &sql)
    {
        session.dicionario->execute(QStringLiteral("UPDATE TABELAS SET %1 = :S WHERE TABELA = :T").arg(column),
                                    {{QStringLiteral("S"), sql}, {QStringLiteral("T"), table}});
    }

    void storedSql(const QString &name, const QString &text)
    {
        session.dicionario->execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES (:N, :T)"),
                                    {{QStringLiteral("N"), name}, {QStringLiteral("T"), text}});
    }

    // A form `code` of one record view listing every field of `table`, with
    // every right for user 1.
    void recordForm(const QString &code, qint64 numid, const TableDef &table)
    {
        FormDef form;
        form.formulario = code;
        form.descricao = table.descricao;
        form.numid = numid;
        form.views << SampleBusiness::view(10, 2, table, table.descricao);
        DictionaryRows::writeForm(*session.dicionario, form);
        grant(code, 1);
    }

    struct Window
    {
        std::unique_ptr<FormSession> form;
        std::unique_ptr<RecordOperations> ops;
        std::unique_ptr<SavePipeline> save;
        Dataset &master() const { return form->model().masterDataSet(); }
        Dataset &items() const { return form->model().dataSet(1); }
    };
    std::vector<std::unique_ptr<Window>> windows;

    Window &open(const QString &code, OpenRequest opening = {})
    {
        opening.currentObjectCode = code;
        auto w = std::make_unique<Window>();
        w->form = FormSession::open(session, opening, &prompts);
        w->ops = std::make_unique<RecordOperations>(session, *w->form, prompts);
        w->ops->installMasterRules();
        w->save = std::make_unique<SavePipeline>(*w->ops);
        windows.push_back(std::move(w));
        return *windows.back();
    }

    // Counted on the session's connection: committed rows only.
    qint64 count(const QString &sql, const SqlParams &params = {})
    {
        return wholeOf(session.dados->selectValue(sql, params));
    }
};

// Runs `f` and returns the message of the UserError it threw; "" when it
// threw none, "<silent>" for a silent stop.
template <typename F>
QString messageOf(F &&f)
{
    try {
        f();
    } catch (const SilentAbort &) {
        return QStringLiteral("<silent>");
    } catch (const UserError &e) {
        return e.message();
    }
    return {};
}
