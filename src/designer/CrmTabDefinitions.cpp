/*
 * Builds the CRM page's two linked datasets on the dictionary connection: tab rows from
 * CRM_PARAMS, and column rows from CRM_CAMPOS tied to the current tab by ORDEM. Both are attached
 * to DesignerWrites. The editing calls always settle the column dataset before the tab dataset, so
 * a pending detail row is dealt with before its master posts, moves or goes away. The single CRM
 * row of special forms is not held in a dataset; it is read and rewritten with direct SQL.
 */
#include "designer/CrmTabDefinitions.h"

#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "designer/DesignerWrites.h"

namespace {

// This key column names the tab in both tables. It keys the tab list and links each column row to
// its tab.
const QString kCrmOrdem = QStringLiteral("ORDEM");

} // namespace

CrmTabDefinitions::CrmTabDefinitions(DesignerWrites &writes) : mWrites(writes)
{
    Connection &c = writes.dictionary();
    mTabs = DesignerWrites::dataset(c, QStringLiteral("CRM_PARAMS"),
                                    QStringLiteral("ORDEM:N TITULO:S60 ACIONAMENTO:S50 SQL:M") +
                                        DesignerWrites::auditColumns(),
                                    {kCrmOrdem});
    mColumns = DesignerWrites::dataset(c, QStringLiteral("CRM_CAMPOS"),
                                       QStringLiteral("ORDEM:N ORDEM_CAMPO:N CAMPO:S50 TITULO:S50 FORMATACAO:S50 "
                                                      "TAMANHO:N"),
                                       {kCrmOrdem, QStringLiteral("ORDEM_CAMPO")});
    // Column rows are filtered to the current tab's ORDEM, which is why the tab dataset is built
    // first.
    mColumns->setMaster(mTabs.get(), kCrmOrdem, kCrmOrdem);
    // Every move to another tab clears the changed mark that DesignerWrites keeps for the tab
    // list.
    mTabs->events().afterScroll = [this](Dataset &tabs) { mWrites.setChanged(tabs, false); };
    mWrites.attach(*mTabs);
    // The column dataset is attached with the tab list as its master.
    mWrites.attach(*mColumns, mTabs.get());
}

CrmTabDefinitions::~CrmTabDefinitions() = default;

void CrmTabDefinitions::open()
{
    mTabs->open();
    mColumns->open();
}

QString CrmTabDefinitions::currentCode() const
{
    // An inactive list has no current tab, and neither does an empty list with no row being
    // edited. A row being inserted into an empty list still yields its ORDEM.
    if (!mTabs->isActive() || (mTabs->isEmpty() && !mTabs->isEditing()))
        return {};
    return mTabs->fieldByName(kCrmOrdem).asString();
}

void CrmTabDefinitions::showCode(const QString &code)
{
    // The code is parsed with toLongLong, so a non-numeric code such as "abc" becomes 0 and ORDEM
    // 0 is looked up.
    mTabs->locate(kCrmOrdem, code.toLongLong());
}

void CrmTabDefinitions::newTab()
{
    // Pending column and tab rows are brought back to browse mode, columns first, before the new
    // tab row is appended.
    mColumns->checkBrowseMode();
    mTabs->checkBrowseMode();
    mTabs->append();
}

void CrmTabDefinitions::save()
{
    // The column row is posted first, while the tab it belongs to is still current.
    if (mColumns->isEditing())
        mColumns->post();
    if (mTabs->isEditing())
        mTabs->post();
}

void CrmTabDefinitions::deleteTab()
{
    // Column edits are dropped first. A tab still being inserted was never written, so it is only
    // cancelled. An existing tab has its edits cancelled and is then removed, unless the list is
    // empty.
    mColumns->cancel();
    if (mTabs->state() == DatasetState::Insert) {
        mTabs->cancel();
        return;
    }
    mTabs->cancel();
    if (!mTabs->isEmpty())
        mTabs->remove();
}

bool CrmTabDefinitions::hasUnsavedWork() const
{
    if (!mTabs->isActive())
        return false;
    // A dataset counts only while it is editing with modified fields, so a row opened for editing
    // but left unchanged is not unsaved work.
    for (const Dataset *ds : {mTabs.get(), mColumns.get()}) {
        if (ds->isEditing() && ds->isModified())
            return true;
    }
    return false;
}

void CrmTabDefinitions::discardPending()
{
    // Column edits are dropped before the tab's, and then the tab list's changed mark is cleared.
    mColumns->cancel();
    mTabs->cancel();
    mWrites.setChanged(*mTabs, false);
}

CrmSpecialForms CrmTabDefinitions::specialForms() const
{
    // Only the first row is read. Its five values are taken in the order the SELECT names them. An
    // empty CRM table gives five empty codes.
    const RowSet row = mWrites.dictionary().select(
        QStringLiteral("SELECT PESSOA_FISICA, PESSOA_JURIDICA, PEDIDO, SAC, COBRANCA FROM CRM"));
    if (row.isEmpty())
        return {};
    return {row.value(0, 0).toString(), row.value(0, 1).toString(), row.value(0, 2).toString(),
            row.value(0, 3).toString(), row.value(0, 4).toString()};
}

void CrmTabDefinitions::saveSpecialForms(const CrmSpecialForms &forms)
{
    Connection &c = mWrites.dictionary();
    // Each code is cut to 50 characters, so a 60-character code keeps only its first 50.
    const SqlParams values{{QStringLiteral("PF"), forms.pessoaFisica.left(50)},
                           {QStringLiteral("PJ"), forms.pessoaJuridica.left(50)},
                           {QStringLiteral("PEDIDO"), forms.pedido.left(50)},
                           {QStringLiteral("SAC"), forms.sac.left(50)},
                           {QStringLiteral("COBRANCA"), forms.cobranca.left(50)}};
    // The table has no key: the one row is replaced whole.
    Savepoint whole(c);
    // The delete and the insert both run inside the savepoint opened above, which is committed
    // only after the insert returns.
    c.execute(QStringLiteral("DELETE FROM CRM"));
    c.execute(QStringLiteral("INSERT INTO CRM (PESSOA_FISICA, PESSOA_JURIDICA, PEDIDO, SAC, COBRANCA) "
                             "VALUES (:PF, :PJ, :PEDIDO, :SAC, :COBRANCA)"),
              values);
    whole.commit();
}
