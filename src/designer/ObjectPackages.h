// Object packages: dictionary objects written into a package database by
// one installation and installed whole into another's dictionary.
//
// Promises:
// - addToPackage() replaces one object's rows of one table in the user's
//   newest package together with its digest row (TRP_RESUMOS), in one
//   transaction of the package database. The package number and every key
//   are bound, never joined into SQL.
// - A digest is the SHA-256 of the RowCodec encoding of the object's rows
//   of one table, each value by its column's declared type, the rows in the
//   order of their primary key's encoding; so the same rows give the same
//   digest whichever backend holds them.
// - install() verifies every object of the package (each digest and count,
//   no rows without a digest row, no digest row without rows) and checks
//   every table's columns against the local dictionary before it writes
//   anything; one failure refuses the whole package and nothing is copied.
// - install() then replaces each packaged object whole, in one transaction
//   of the local dictionary: for every key found in any of a kind's
//   packaged tables the local rows of all that kind's tables go, the
//   packaged rows come in by column name. A failure leaves the dictionary
//   as it was. The CRM tables, packaged whole, are never installed.
// - Copied rows are neither stamped nor logged.
#pragma once

#include "designer/DictionaryKinds.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class Connection;

class ObjectPackages
{
public:
    // `packages` is a package database PackageSchema::prepare() checked;
    // `dictionary` the local dictionary.
    ObjectPackages(Connection &packages, Connection &dictionary);

    struct Package
    {
        qint64 trp = 0;
        QString descricao;
        QString complemento;
        QDateTime dataHora;
        QString usuario;
    };
    struct ObjectLine
    {
        QString object;
        QString type;
    };

    // What "Criar Pacote" refuses before it reaches the package database.
    static void checkNewPackage(const QString &description, const QString &complement);
    // "Criar Pacote": the new package's number. The time is the package
    // server's.
    qint64 createPackage(const QString &description, const QString &complement, const QString &login);
    // Newest first.
    QList<Package> packages();
    // The user's newest package; a UserError naming the login when there
    // is none.
    qint64 newestPackageOf(const QString &login);

    // AddToPackage: the rows of `table` whose `keyColumn` is `keyValue`
    // (every row with an empty key column) into the user's newest package.
    void addToPackage(const QString &login, const QString &keyColumn, const QVariant &keyValue, const QString &table);

    // The forms, tables, queries, reports, cubes and EDI layouts the
    // package holds, by type and then object.
    QList<ObjectLine> objects(qint64 trp);

    // The keys of each kind the package holds, once each, after its
    // digests were all found right; a UserError naming the first object
    // that is not.
    QHash<DictionaryKind, QVariantList> verify(qint64 trp);

    // The package's objects installed into the local dictionary. Returns
    // the tables whose DDL must run on the data database, in the order
    // they must run: the tables the package's fields look up, its detail
    // tables and its tables that the local dictionary holds, each once,
    // after the tables its lookups and details name.
    QStringList install(qint64 trp);

    // The DDL of each table through `apply`, in order; the first failure
    // stops with the table named.
    static void runDdl(const QStringList &tables, const std::function<void(const QString &)> &apply);

    // The digest and row count of each object's rows of `table` in the
    // package (the key as text; empty for a table packaged whole).
    struct Digest
    {
        qint64 rows = 0;
        QString sha256;
    };
    QHash<QString, Digest> digests(const QString &table, qint64 trp, const QVariant &key = {});

private:
    QStringList ddlOrder(qint64 trp);

    Connection &mPackages;
    Connection &mDictionary;
};
