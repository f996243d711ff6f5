// The EDI layouts' pages of the object designer without widgets: the
// datasets over one kind of layout (import: EDI, EDI_REGISTROS, EDI_TXT,
// EDI_DE_PARA; export: EDI_EXPORT, EDI_EXPORT_REGISTROS, EDI_EXPORT_TXT)
// on the dictionary connection, with the rules the pages apply.
//
// Promises:
// - Each post or delete, its stamps (the layout row) and its audit rows are
//   one transaction (DesignerWrites); a write the server refuses, a
//   duplicate key included, leaves nothing and the row stays in edit.
// - A new record type takes its layout's EDI, a new field the layout's EDI
//   and the current record type, a new value-map row the layout's EDI, the
//   record type and the current field's ORDEM; each list shows only the
//   rows of its parent (value maps ordered by DE).
// - Export: a record type with an empty TIPO_REGISTRO and a field whose
//   ORDEM is 0 or empty are refused with "Informe o tipo de registro..."
//   before anything is written.
// - Deleting a layout removes only its layout row: record types, fields and
//   value maps stay keyed by the code, for packages and a layout made again.
#pragma once

#include "common/dataset/Dataset.h"

#include <memory>

class Connection;
class DesignerWrites;

class EdiLayoutDesigner
{
public:
    enum class Kind { Import, Export };
    static const QString kDeleteQuestion;
    static const QString kRecordTypeMissing;

    // On the write rules of `writes` (the object designer's), or on its own.
    EdiLayoutDesigner(DesignerWrites &writes, Kind kind);
    EdiLayoutDesigner(Connection &dictionary, QString login, Kind kind);
    ~EdiLayoutDesigner();
    EdiLayoutDesigner(const EdiLayoutDesigner &) = delete;
    EdiLayoutDesigner &operator=(const EdiLayoutDesigner &) = delete;

    Kind kind() const { return mKind; }
    // Opens every dataset; the layout list starts empty (until a search).
    void open();
    Dataset &layouts() const { return *mLayouts; }
    Dataset &recordTypes() const { return *mRecordTypes; }
    Dataset &fields() const { return *mFields; }
    // Import layouts only; nullptr for export.
    Dataset *valueMaps() const { return mValueMaps.get(); }

    // Layouts whose EDI is like the typed text; showAll() lists every one.
    void search(const QString &text);
    void showAll();
    // The layout of `code` alone.
    void showCode(const QString &code);
    QString currentCode() const;
    // A row in edit with something typed, or a new one.
    bool hasUnsavedWork() const;
    void discardPending();
    // "Novo": a new layout row.
    void newLayout();
    // "Salvar": the pending detail rows posted, then the layout row (edit
    // when browsing, then post).
    void save();
    // Deletes the current layout row (the caller asked kDeleteQuestion).
    void deleteLayout();

private:
    Dataset &add(std::unique_ptr<Dataset> &slot, const QString &table, const QString &columns, const QStringList &key);

    void build();

    std::unique_ptr<DesignerWrites> mOwnWrites;
    DesignerWrites *mWrites;
    Kind mKind;
    std::unique_ptr<Dataset> mLayouts, mRecordTypes, mFields, mValueMaps;
};
