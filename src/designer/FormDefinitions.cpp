/*
 * Holds the form designer page's datasets: the form row, its views, each view's fields, its
 * functions, auxiliaries and workflow steps, and a never-opened shape for the form's OBJETOS rows.
 * The constructor links each detail to the form (view fields to the view), adds value rules and
 * attaches every dataset to the shared DesignerWrites. The changed mark that DesignerWrites keeps
 * on the form decides what save() writes. Page actions then drive the datasets: save posts pending
 * details before the form, deleteForm removes a form and all its detail rows in one transaction,
 * and helpers read table and field lists for the view editors.
 */
#include "designer/FormDefinitions.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "designer/DesignerWrites.h"
#include "designer/ObjectDefinitions.h"
#include "designer/ObjectFinder.h"

namespace {

const QString kFormulario = QStringLiteral("FORMULARIO");
const QString kOrderColumn = QStringLiteral("ORDEM");
const QString kTableColumn = QStringLiteral("TABELA");
const QString kFieldColumn = QStringLiteral("CAMPO");

bool isBlank(const Field &f)
{
    return f.isNull() || f.asString().trimmed().isEmpty();
}

} // namespace

FormDefinitions::FormDefinitions(DesignerWrites &writes) : mWrites(writes)
{
    Connection &c = writes.dictionary();
    QString formColumns = QStringLiteral("FORMULARIO:S50 DESCRICAO:S255 NUMID:N FORM_TOP:N FORM_LEFT:N FORM_HEIGHT:N "
                                         "FORM_WIDTH:N FORM_SPLITTER:N IMPRESSAO:S50 TITULO_IMPR:S50");
    // Adds the three extra print pairs: for i = 2 this gives IMPRESSAO_2:S50 TITULO_IMPR_2:S50,
    // and so on up to _4.
    for (int i = 2; i <= 4; ++i)
        formColumns += QStringLiteral(" IMPRESSAO_%1:S50 TITULO_IMPR_%1:S50").arg(i);
    formColumns += QStringLiteral(" IMPRIMIR_AO_GRAVAR:S1 IMPRESSAO_DIRETA:M IMPRESSORA:S50 CONSULTA_ESPECIAL:S40 "
                                  "OPCOES_EDI:S50 PASCAL:M")
                   + DesignerWrites::auditColumns();
    mForms = DesignerWrites::dataset(c, QStringLiteral("FORMULARIOS"), formColumns, {kFormulario});
    ObjectFinder::showNone(*mForms, kFormulario);

    const QStringList formAndOrder{kFormulario, kOrderColumn};
    mViews = DesignerWrites::dataset(c, QStringLiteral("VISOES"),
                                     QStringLiteral("FORMULARIO:S50 ORDEM:N TIPO:N TABELA:S50 DESCRICAO:S255 "
                                                    "AUTO_PREENCHIMENTO:S60 AUTO_FORM:S50 SQL_ENTRADA:M SQL_SAIDA:M"),
                                     formAndOrder);
    DesignerWrites::describeCode(*mViews, QStringLiteral("TIPO"), QStringLiteral("TIPOS_VISOES"), QStringLiteral("TIPO"),
                                 QStringLiteral("Tipo"));
    mViewFields = DesignerWrites::dataset(
        c, QStringLiteral("CAMPOS_VISOES"),
        QStringLiteral("FORMULARIO:S50 ORDEM_VISAO:N ORDEM_CAMPO:N CAMPO:S50 VISIVEL:S1 ATALHO:S10 AUTO_FORM:S50"),
        {kFormulario, QStringLiteral("ORDEM_VISAO"), QStringLiteral("ORDEM_CAMPO")});
    mFunctions = DesignerWrites::dataset(c, QStringLiteral("FUNCOES"),
                                         QStringLiteral("FORMULARIO:S60 ORDEM:N DESCRICAO:S100 ROTINA:M"), formAndOrder);
    mAuxiliaries = DesignerWrites::dataset(
        c, QStringLiteral("AUXILIARES"),
        QStringLiteral("FORMULARIO:S60 ORDEM:N CONSULTA:S60 TIPO:S1 DESCRICAO:S60 PARAMETROS:S255"), formAndOrder);
    mWorkflow = DesignerWrites::dataset(
        c, QStringLiteral("WORKFLOW"),
        QStringLiteral("FORMULARIO:S50 ORDEM:N DESTINATARIO:S50 SUPERIOR:S50 EVENTO:S255 ACAO:S255 "
                       "ACAO_FORMULARIO:S50 LIMITE:S50 TIPO_LIMITE:S1 TIPO:S1 SQL:M ACAO_SQL:M CANCELAMENTO:S255 "
                       "CANCELAMENTO_FORMULARIO:S50 CANCELAMENTO_SQL:M"),
        formAndOrder);
    // Never opened: the shape of the rows a form's delete removes. The
    // control properties are bytes, which the audit does not write.
    mObjects = DesignerWrites::dataset(c, QStringLiteral("OBJETOS"), QStringLiteral("FORMULARIO:S50 OBJETO:S100"),
                                       {kFormulario, QStringLiteral("OBJETO")});

    for (Dataset *ds : {mViews.get(), mFunctions.get(), mAuxiliaries.get(), mWorkflow.get()})
        ds->setMaster(mForms.get(), kFormulario, kFormulario);
    // A view's ORDEM repeats from form to form, so the form is a filter
    // renewed whenever the view list moves.
    mViewFields->setMaster(mViews.get(), kOrderColumn, QStringLiteral("ORDEM_VISAO"));
    mViews->events().afterScroll = [this](Dataset &views) {
        mViewFields->setFilter(Filter::equals(kFormulario, views.fieldByName(kFormulario).value()));
    };
    // DesignerWrites keeps the changed mark per dataset, not per row, so it is cleared whenever
    // the form row moves. Otherwise details written under one form would make saving the next form
    // stamp it.
    mForms->events().afterScroll = [this](Dataset &forms) { mWrites.setChanged(forms, false); };

    // Rules of the values.
    mAuxiliaries->fieldByName(QStringLiteral("TIPO")).setOnValidate([](Field &f) {
        // Six one-letter codes are accepted; any other value given to the field is refused with
        // auxiliaryTypeMessage.
        static const QStringList types = {QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("F"),
                                          QStringLiteral("A"), QStringLiteral("E"), QStringLiteral("R")};
        if (!types.contains(f.asString()))
            throw UserError(auxiliaryTypeMessage());
    });
    mWorkflow->fieldByName(QStringLiteral("TIPO_LIMITE")).setOnValidate([](Field &f) {
        if (!QStringLiteral("M,H,D,S,L,A").contains(f.asString()))
            throw UserError(limitTypeMessage());
    });

    // Writing.
    mWrites.attach(*mForms, nullptr, [this](Dataset &forms) {
        // Passes refuseBadCode two messages, the second naming the trimmed typed code. Being a
        // check, it runs before the post's transaction.
        ObjectDefinitions::refuseBadCode(
            mWrites, forms, kFormulario, QStringLiteral("Informe o Código do Formulário Antes de Gravar..."),
            QStringLiteral("O Formulário %1 Já Existe: Informe Outro Código...")
                .arg(forms.fieldByName(kFormulario).asString().trimmed()));
    });
    // A view of a form not stored yet stores the form first, in the view's
    // transaction: the view never stands without its form.
    mWrites.attach(*mViews, mForms.get(), {}, [this](Dataset &) {
        if (mForms->state() == DatasetState::Insert)
            mForms->post();
    });
    mWrites.attach(*mViewFields, mForms.get(), [this](Dataset &row) {
        // A field row typed without a form takes the current view's FORMULARIO. A row whose
        // ORDEM_VISAO is still null is then refused, because it would not belong to any view.
        if (row.fieldByName(kFormulario).isNull())
            row.fieldByName(kFormulario).setValue(mViews->fieldByName(kFormulario).value());
        if (row.fieldByName(QStringLiteral("ORDEM_VISAO")).isNull())
            throw UserError(QStringLiteral("Grave a Visão Antes de Informar os Seus Campos..."));
    });
    mWrites.attach(*mFunctions, mForms.get());
    mWrites.attach(*mAuxiliaries, mForms.get());
    mWrites.attach(*mWorkflow, mForms.get(), [](Dataset &step) {
        static const QStringList limits = {QStringLiteral("M"), QStringLiteral("H"), QStringLiteral("D"),
                                           QStringLiteral("S"), QStringLiteral("L"), QStringLiteral("A")};
        static const QStringList kinds = {QStringLiteral("A"), QStringLiteral("I"), QStringLiteral("V")};
        // This runs at each post and compares whole values, so a step whose TIPO_LIMITE or TIPO is
        // empty, or not in its list, is refused before anything is written.
        if (!limits.contains(step.fieldByName(QStringLiteral("TIPO_LIMITE")).asString()))
            throw UserError(limitTypeBeforePostMessage());
        if (!kinds.contains(step.fieldByName(QStringLiteral("TIPO")).asString()))
            throw UserError(workflowTypeMessage());
    });
    mWrites.attach(*mObjects, mForms.get());
}

FormDefinitions::~FormDefinitions() = default;

QString FormDefinitions::auxiliaryTypeMessage()
{
    return QStringLiteral("Utilize: C=Consulta, B=Cubo, F=Formulário (Consulta), E=Formulário (Edição), A=Formulário "
                          "(Adição) R=Relatório");
}

QString FormDefinitions::limitTypeMessage()
{
    return QStringLiteral("M=Minutos, H=Horas, D=Dias, S=Semanas, L=Meses, A=Anos");
}

QString FormDefinitions::limitTypeBeforePostMessage()
{
    return QStringLiteral("Tipo de Limite Tem que Ser M=Minutos, H=Hora, D=Dia, S=Semana, L=Mes e A=Ano");
}

QString FormDefinitions::workflowTypeMessage()
{
    return QStringLiteral("Tipo de Workflow Tem que Ser A=Aprovação, I=Integração e V=Aviso");
}

QList<Dataset *> FormDefinitions::details() const
{
    return {mViews.get(), mViewFields.get(), mFunctions.get(), mAuxiliaries.get(), mWorkflow.get()};
}

void FormDefinitions::open()
{
    mForms->open();
    for (Dataset *ds : details())
        ds->open();
}

void FormDefinitions::search(const QString &text)
{
    ObjectFinder::search(*mForms, kFormulario, text);
}

void FormDefinitions::showCode(const QString &code)
{
    ObjectFinder::showCode(*mForms, kFormulario, code);
}

QString FormDefinitions::currentCode() const
{
    // A form row being typed counts even when the list is empty, so a new form's code is returned
    // while the form is still unsaved.
    if (!mForms->isActive() || (mForms->isEmpty() && !mForms->isEditing()))
        return {};
    return mForms->fieldByName(kFormulario).asString().trimmed();
}

QString FormDefinitions::currentDescription() const
{
    if (!mForms->isActive() || (mForms->isEmpty() && !mForms->isEditing()))
        return {};
    return mForms->fieldByName(QStringLiteral("DESCRICAO")).asString();
}

void FormDefinitions::newForm()
{
    // Pending detail rows are settled while the old form is still current, before append moves the
    // list to a new row.
    for (Dataset *ds : details())
        ds->checkBrowseMode();
    mForms->checkBrowseMode();
    mForms->append();
}

void FormDefinitions::descriptionLeft()
{
    // Starts the first view as soon as the description of a new form is left, but only when the
    // form has no view yet and none is being typed.
    if (mForms->state() == DatasetState::Insert && mViews->state() == DatasetState::Browse && mViews->isEmpty())
        mViews->append();
}

void FormDefinitions::save()
{
    // Views must have TABELA and view fields must have CAMPO before the save; the other details
    // are simply brought to browse mode. All of them are settled before saveObject, which decides
    // whether to stamp the form from the changed mark their writes set.
    ObjectDefinitions::settle(*mViews, kTableColumn, QStringLiteral("Informe a Tabela da Visão (Coluna \"Tabela\") Antes de Gravar..."));
    ObjectDefinitions::settle(*mViewFields, kFieldColumn, QStringLiteral("Informe o Campo (Coluna \"Campo\") Antes de Gravar..."));
    for (Dataset *ds : {mFunctions.get(), mAuxiliaries.get(), mWorkflow.get()})
        ds->checkBrowseMode();
    mWrites.saveObject(*mForms);
}

void FormDefinitions::discardPending()
{
    // Details are cancelled before the form. The changed mark is then cleared, so saveObject
    // treats the form as unchanged afterwards.
    for (Dataset *ds : details())
        ds->cancel();
    mForms->cancel();
    mWrites.setChanged(*mForms, false);
}

bool FormDefinitions::hasUnsavedWork() const
{
    if (!mForms->isActive())
        return false;
    // A new form counts even if untouched. An edited form or detail row counts only when a value
    // changed.
    if (mForms->state() == DatasetState::Insert)
        return true;
    if (mForms->isEditing() && mForms->isModified())
        return true;
    for (Dataset *ds : details()) {
        if (ds->isEditing() && ds->isModified())
            return true;
    }
    return false;
}

void FormDefinitions::deleteForm()
{
    // The code is read before the cancels, while a typed or stored code is still visible.
    const QString code = currentCode();
    for (Dataset *ds : details())
        ds->cancel();
    // A form that was never stored, or one without a code, has nothing on the server, so
    // cancelling it is enough.
    if (mForms->state() == DatasetState::Insert || code.isEmpty()) {
        mForms->cancel();
        return;
    }
    mForms->cancel();
    // Left behind, the satellites came back inside any later form of the
    // same code.
    Connection &c = mWrites.dictionary();
    const SqlParams params{{QStringLiteral("F"), code}};
    {
        Transaction together(c);
        // Children are deleted before their parents and the form row last, each table's rows
        // logged in key order. The commit runs only after all seven deletes have returned.
        for (const Dataset *ds : {mViewFields.get(), mViews.get(), mFunctions.get(), mAuxiliaries.get(),
                                  mWorkflow.get(), mObjects.get(), mForms.get()})
            mWrites.deleteLogged(*ds, QStringLiteral("FORMULARIO = :F"), params);
        together.commit();
    }
    // With the form gone, its changed mark is cleared and the list is read again.
    mWrites.setChanged(*mForms, false);
    mForms->refresh();
}

QString FormDefinitions::currentViewTable() const
{
    if (!mViews->isActive() || (mViews->isEmpty() && !mViews->isEditing()))
        return {};
    return mViews->fieldByName(kTableColumn).asString().trimmed();
}

QStringList FormDefinitions::viewTables() const
{
    QStringList out;
    const QString code = currentCode();
    if (code.isEmpty())
        return out;
    const RowSet rows = mWrites.dictionary().select(
        QStringLiteral("SELECT TABELA FROM VISOES WHERE FORMULARIO = :F ORDER BY ORDEM"), {{QStringLiteral("F"), code}});
    // For example, views with tables A, B, A and one blank give A, B: blanks are skipped, and a
    // repeated table keeps its first place by ORDEM.
    for (const QVariantList &r : rows.rows()) {
        const QString table = r.value(0).toString().trimmed();
        if (!table.isEmpty() && !out.contains(table))
            out << table;
    }
    // The view being typed counts before it is stored.
    const QString current = currentViewTable();
    if (!current.isEmpty() && !out.contains(current))
        out << current;
    return out;
}

void FormDefinitions::fillViewFields()
{
    Dataset &v = *mViews;
    if (!v.isActive() || (v.isEmpty() && !v.isEditing()))
        return;
    // A view being typed is posted first, so its fields are filled under a stored view. With no
    // table typed there is nothing to fill, and the view stays in edit.
    if (v.isEditing()) {
        if (isBlank(v.fieldByName(kTableColumn)))
            return;
        v.post();
    }
    const QString table = currentViewTable();
    if (table.isEmpty())
        return;
    Connection &c = mWrites.dictionary();
    const QVariant form = v.fieldByName(kFormulario).value();
    const QVariant order = v.fieldByName(kOrderColumn).value();
    mViewFields->checkBrowseMode();
    // Only an empty field list is filled, so field rows a view already has are never duplicated or
    // overwritten.
    if (!mViewFields->isEmpty())
        return;
    // The master view takes the key and the link to its own master too;
    // every other view leaves out the first two fields of its table.
    const QVariant masterOrder = c.selectValue(QStringLiteral("SELECT MIN(ORDEM) FROM VISOES WHERE FORMULARIO = :F"),
                                               {{QStringLiteral("F"), form}});
    // The view is the master view when the form has no stored views or when this view has the
    // lowest ORDEM.
    const bool isMaster = masterOrder.isNull() || masterOrder.toLongLong() == order.toLongLong();
    const RowSet fields = c.select(QStringLiteral("SELECT CAMPO, ORDEM FROM CAMPOS WHERE TABELA = :T ORDER BY ORDEM"),
                                   {{QStringLiteral("T"), table}});
    if (fields.isEmpty())
        return;
    qint64 next = 10;
    try {
        // Each append and post joins this transaction, so either every generated field row is
        // stored or none is.
        Transaction together(c);
        for (const QVariantList &f : fields.rows()) {
            // For example, table fields at ORDEM 10, 20, 30 and 40 give a detail view rows for the
            // fields at 30 and 40 only, numbered ORDEM_CAMPO 10 and 20. The master view takes all
            // four fields, numbered 10 to 40.
            if (!isMaster && f.value(1).toLongLong() <= 20)
                continue;
            mViewFields->append();
            mViewFields->fieldByName(QStringLiteral("ORDEM_CAMPO")).setValue(next);
            mViewFields->fieldByName(kFieldColumn).setValue(f.value(0));
            mViewFields->post();
            next += 10;
        }
        together.commit();
    } catch (...) {
        // The rows shown were rolled back with the others.
        mViewFields->cancel();
        mViewFields->refresh();
        throw;
    }
}

void FormDefinitions::clearViewFields()
{
    Dataset &f = *mViewFields;
    // A pending edit is cancelled first so it is not posted. The rows are then removed one at a
    // time from the first, each removal being a separate delete through the attached write rules.
    f.cancel();
    while (!f.isEmpty()) {
        f.first();
        f.remove();
    }
}

QStringList FormDefinitions::fieldNamesOf(const QString &table) const
{
    QStringList names;
    if (table.trimmed().isEmpty())
        return names;
    const RowSet rows = mWrites.dictionary().select(
        QStringLiteral("SELECT CAMPO FROM CAMPOS WHERE TABELA = :T ORDER BY ORDEM"), {{QStringLiteral("T"), table.trimmed()}});
    for (const QVariantList &r : rows.rows())
        names << r.value(0).toString();
    return names;
}

QList<QStringList> FormDefinitions::tableChoices() const
{
    QList<QStringList> out;
    // Table codes with their descriptions, ordered by code, offered as choices for a view's table.
    const RowSet rows = mWrites.dictionary().select(QStringLiteral("SELECT TABELA, DESCRICAO FROM TABELAS ORDER BY TABELA"));
    for (const QVariantList &r : rows.rows())
        out << QStringList{r.value(0).toString(), r.value(1).toString()};
    return out;
}

QList<std::pair<int, QString>> FormDefinitions::viewKinds() const
{
    QList<std::pair<int, QString>> out;
    const RowSet rows =
        mWrites.dictionary().select(QStringLiteral("SELECT TIPO, DESCRICAO FROM TIPOS_VISOES ORDER BY DESCRICAO"));
    for (const QVariantList &r : rows.rows())
        out.append({r.value(0).toInt(), r.value(1).toString()});
    return out;
}
