// A form's EDI layouts as the readers and the writer use them, read from the
// dictionary once per window.
//
// Promises: a form's import layouts, their record types and fields come in a
// fixed number of queries whatever their count (one per table), ordered by
// code, TIPO_REGISTRO and ORDEM; the value maps are read and kept but applied
// by nobody (the files partners send never went through them). NULL numbers
// read as 0 and NULL texts as empty, so a half-filled layout row never throws
// here; what it means is decided by the reader or writer that uses it.
#pragma once

#include <QList>
#include <QString>

#include <optional>

class Connection;

enum class EdiFileKind { FixedColumns = 1, Xml = 2, Excel = 3, Delimited = 4 };

struct EdiImportField
{
    int ordem = 0;
    QString campo;
    QString tipo;  // "N" number, "A" text, "I" date written yyyymmdd
    int posicao = 0;
    int tamanho = 0;
    int decimais = 0;
    QString padrao;
};

struct EdiValueMap
{
    int ordem = 0;  // the field it belongs to
    QString de;
    QString para;
};

struct EdiImportRecordType
{
    QString tipoRegistro;
    QString descricao;
    QString tabelaDestino;
    QList<EdiImportField> fields;
    QList<EdiValueMap> valueMaps;
};

// Where the record-type code of a line stands: up to four (start, length)
// pairs, 1-based.
struct EdiTypePosition
{
    int posicao = 0;
    int tamanho = 0;
};

struct EdiImportLayout
{
    QString edi;
    QString descricao;
    int tipo = 0;
    EdiTypePosition typePositions[4];
    QString extensoes;
    QString formulario;
    QString arquivo;
    QString identificadorCampo;
    QString identificadorChave;
    QString terminador;
    QList<EdiImportRecordType> recordTypes;

    // The record type whose code is `code` exactly; nullptr when none.
    const EdiImportRecordType *recordType(QStringView code) const;
};

struct EdiExportField
{
    int ordem = 0;
    QString campo;
    // EDI_EXPORT_TXT.TIPO: the 1-based start column of the field in a fixed
    // line.
    int posicao = 0;
    int tamanho = 0;
    QString formatacao;
};

struct EdiExportRecordType
{
    QString tipoRegistro;
    QString descricao;
    QString sql;
    QList<EdiExportField> fields;
};

struct EdiExportLayout
{
    QString edi;
    QString descricao;
    int tipo = 0;
    QString formulario;
    QString arquivo;
    QString identificadorCampo;
    QString identificadorChave;
    QString terminador;
    QList<EdiExportRecordType> recordTypes;  // in TIPO_REGISTRO order
};

namespace EdiLayouts {

// The layouts whose FORMULARIO is `formulario`, on the dictionary connection.
QList<EdiImportLayout> importLayouts(Connection &dictionary, const QString &formulario);
QList<EdiExportLayout> exportLayouts(Connection &dictionary, const QString &formulario);
// One layout by its code (the robot settings name layouts by code); nothing
// when there is no such row.
std::optional<EdiImportLayout> importLayout(Connection &dictionary, const QString &edi);
std::optional<EdiExportLayout> exportLayout(Connection &dictionary, const QString &edi);

} // namespace EdiLayouts
