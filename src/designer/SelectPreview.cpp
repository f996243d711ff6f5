/*
 * Runs one SELECT for the SQL assistant's preview on a cloned reader connection and hands its rows
 * out in blocks. open checks the text, binds the parameters, starts the reader's read-only mode
 * and opens a cursor. fetch pulls up to a block per call until the cursor runs dry. close drops
 * the cursor and ends the read, and runs before every open and at destruction; mReading records
 * whether a read has begun, so close ends it once.
 */
#include "designer/SelectPreview.h"

#include "common/Errors.h"
#include "common/db/SqlText.h"
#include "designer/DdlDialect.h"

SelectPreview::SelectPreview(Connection &data, const SessionVariables &variables) : mData(data), mRunner(data)
{
    mRunner.setSessionVariables(variables);
}

SelectPreview::~SelectPreview()
{
    close();
}

QString SelectPreview::emptyMessage()
{
    return QStringLiteral("Informe a instrução SELECT a visualizar...");
}

QString SelectPreview::severalStatementsMessage()
{
    return QStringLiteral("A visualização executa uma única instrução SELECT por vez...");
}

QString SelectPreview::notQueryMessage()
{
    return QStringLiteral("Somente instruções SELECT podem ser visualizadas...");
}

QString SelectPreview::inTransactionMessage()
{
    return QStringLiteral("Há uma transação em andamento na conexão de dados: conclua-a antes de visualizar...");
}

void SelectPreview::open(const QString &text)
{
    close();
    const QStringList statements = mRunner.statementsOf(text);
    if (statements.isEmpty())
        throw UserError(emptyMessage());
    if (statements.size() > 1)
        throw UserError(severalStatementsMessage());
    const QString &statement = statements.first();
    const QString head = SqlText::leadingKeyword(statement);
    if (head != QLatin1String("SELECT") && head != QLatin1String("WITH"))
        throw UserError(notQueryMessage());
    if (mData.inTransaction())
        throw UserError(inTransactionMessage());

    // Parameters starting with '@' take the session's value of that name; every other one is bound
    // NULL.
    SqlParams params;
    for (const QString &name : SqlText::parameterNames(statement)) {
        if (name.startsWith(QLatin1Char('@')))
            params.set(name, mRunner.sessionParams().value(name));
        else
            params.set(name, QVariant());
    }
    Connection &read = reader();
    DdlDialect::forBackend(read.backend()).beginRead(read);
    // Set before the try, so a failure inside it still reaches endRead through close.
    mReading = true;
    try {
        // PostgreSQL hands a statement's whole result to the client at once,
        // so a preview of a large table read every row of it; a cursor
        // declared in the read-only transaction leaves on the server what
        // nobody scrolls to, and goes with the transaction's rollback.
        mPaged = read.backend() == Backend::Postgres;
        if (mPaged) {
            read.execute(QStringLiteral("DECLARE talvenor_preview NO SCROLL CURSOR FOR ") + statement, params);
            // With the cursor before its first row, FETCH FORWARD 0 returns no row, only the
            // columns, so the names are known before the first page.
            mCursor = read.query(QStringLiteral("FETCH FORWARD 0 FROM talvenor_preview"));
        } else {
            mCursor = read.query(statement, params);
        }
        mColumns = mCursor->columnNames();
        mAtEnd = false;
    } catch (...) {
        close();
        throw;
    }
}

QList<QVariantList> SelectPreview::fetch(int count)
{
    QList<QVariantList> rows;
    if (!mCursor || mAtEnd || count <= 0)
        return rows;
    // Each PostgreSQL page replaces the cursor with a new FETCH of `count` rows. A page that fills
    // exactly does not mark the end: with 200 rows and pages of 100, the third call returns none
    // and sets mAtEnd.
    if (mPaged)
        mCursor = mReader->query(QStringLiteral("FETCH FORWARD %1 FROM talvenor_preview").arg(count));
    const int columns = mCursor->columnCount();
    while (rows.size() < count) {
        if (!mCursor->next()) {
            mAtEnd = true;
            break;
        }
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << mCursor->value(c);
        rows << row;
    }
    return rows;
}

Connection &SelectPreview::reader()
{
    if (!mReader) {
        // Opened once: a mark set and cleared per statement on the data
        // connection made SQLite prepare every statement of the session anew.
        std::unique_ptr<Connection> reader = mData.clone();
        DdlDialect::forBackend(reader->backend()).markReader(*reader);
        mReader = std::move(reader);
    }
    return *mReader;
}

void SelectPreview::close()
{
    mCursor.reset();
    mAtEnd = true;
    if (!mReading)
        return;
    // Cleared before endRead, so a failing end is not retried by a later close or by the
    // destructor.
    mReading = false;
    try {
        DdlDialect::forBackend(mReader->backend()).endRead(*mReader);
    } catch (const UserError &e) {
        qWarning("could not end the preview's read-only transaction: %s", qPrintable(e.message()));
    }
}
