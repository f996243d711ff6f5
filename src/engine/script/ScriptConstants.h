// The named constants every form script sees: colours, field types,
// alignments, font styles, dataset states and the message-dialog kinds,
// buttons and results.
// Enumerations are their ordinal values (sets of them are sets of ordinals),
// so a bridge reads "FieldType = ScriptConstants::ftFloat".
#pragma once

#include "engine/script/ScriptValue.h"

#include <QHash>
#include <QString>

namespace ScriptConstants {

enum FieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, ftTime,
    ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle,
    ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint,
};
enum Alignment { taLeftJustify, taRightJustify, taCenter };
enum Align { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum FontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
enum MsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum MsgDlgButton { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
enum DataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields };
enum ModalResult { mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo, mrAll, mrNoToAll, mrYesToAll };

// Upper-cased name -> value, built once.
const QHash<QString, ScriptValue> &all();

}  // namespace ScriptConstants
