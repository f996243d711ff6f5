// The document store (GED): files and web addresses attached to a record,
// kept in the data database beside the origin of the record they belong to.
//
// Promises:
// - A document's content is bound and read as bytes (a blob on SQLite,
//   bytea on PostgreSQL), never as text, so any file comes back byte for
//   byte, NUL bytes included.
// - add() writes one row in one statement: a failure leaves no row. The
//   same file added twice is two documents.
// - The list of an origin never reads the contents; content() reads one.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class Connection;

// The record a document belongs to: its form, master table and master
// record numbers (the origin columns).
struct DocumentOrigin
{
    qint64 formulario = 0;
    qint64 tabela = 0;
    qint64 registro = 0;
};

struct DocumentEntry
{
    qint64 ged = 0;
    QString nomeArquivo;
    QString observacoes;
};

struct NewDocument
{
    DocumentOrigin origin;
    qint64 entity = 0;
    qint64 action = 0;
    qint64 user = 0;
    QString identification;
    QString fileName;
    QByteArray content;
};

class DocumentStore
{
public:
    explicit DocumentStore(Connection &dados) : mDados(dados) {}

    // The exact content that marks a document as a web address.
    static bool isWebAddress(const QByteArray &content) { return content == QByteArrayLiteral("HTTP"); }

    // The documents of `origin`, in the order they were added.
    QList<DocumentEntry> documents(const DocumentOrigin &origin);
    // Stamped with the server's time, shown to everybody; returns the new GED.
    qint64 add(const NewDocument &document);
    // Throws UserError when the document no longer exists.
    QByteArray content(qint64 ged);

private:
    Connection &mDados;
};
