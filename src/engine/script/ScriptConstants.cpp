/*
 * Builds a single lookup table, on first use, from upper-cased constant name to script value.
 * Enumeration names get their position in a name array, colour names come from ColorNames with
 * their colour values, and TRUE, FALSE and NULL are added last. Later calls return the same table.
 */
#include "engine/script/ScriptConstants.h"

#include "engine/properties/ColorNames.h"

namespace ScriptConstants {

const QHash<QString, ScriptValue> &all()
{
    static const QHash<QString, ScriptValue> table = [] {
        QHash<QString, ScriptValue> t;
        // Each name's value is its index in the array passed, so every array must list names in
        // the same order as its enum in ScriptConstants.h. For example, "ftFloat" is at index 6,
        // as ftFloat is in FieldType.
        const auto add = [&t](const char *const *names, int count) {
            for (int i = 0; i < count; ++i)
                t.insert(QString::fromLatin1(names[i]).toUpper(), ScriptValue::fromInt(i));
        };
        static const char *const fieldTypes[] = {
            "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat", "ftCurrency",
            "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc", "ftBlob", "ftMemo",
            "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor", "ftFixedChar",
            "ftWideString", "ftLargeint"};
        static const char *const alignments[] = {"taLeftJustify", "taRightJustify", "taCenter"};
        static const char *const aligns[] = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
        static const char *const styles[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
        static const char *const dlgTypes[] = {"mtWarning", "mtError", "mtInformation", "mtConfirmation", "mtCustom"};
        static const char *const buttons[] = {"mbYes", "mbNo", "mbOK", "mbCancel", "mbAbort", "mbRetry",
                                              "mbIgnore", "mbAll", "mbNoToAll", "mbYesToAll", "mbHelp"};
        static const char *const results[] = {"mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry", "mrIgnore",
                                              "mrYes", "mrNo", "mrAll", "mrNoToAll", "mrYesToAll"};
        add(fieldTypes, std::size(fieldTypes));
        add(alignments, std::size(alignments));
        add(aligns, std::size(aligns));
        add(styles, std::size(styles));
        add(dlgTypes, std::size(dlgTypes));
        add(buttons, std::size(buttons));
        add(results, std::size(results));
        static const char *const states[] = {"dsInactive", "dsBrowse", "dsEdit", "dsInsert", "dsSetKey", "dsCalcFields"};
        add(states, std::size(states));
        // QHash::insert replaces an existing key, so where two sources share a name the later
        // insert wins.
        ColorNames::forEach([&t](const QString &name, qint32 value) { t.insert(name.toUpper(), ScriptValue::fromInt(value)); });
        // Inserted after the colours, so these three keep their Boolean and empty values whatever
        // names ColorNames supplies.
        t.insert(QStringLiteral("TRUE"), ScriptValue::fromBool(true));
        t.insert(QStringLiteral("FALSE"), ScriptValue::fromBool(false));
        t.insert(QStringLiteral("NULL"), ScriptValue());
        return t;
    }();
    return table;
}

}  // namespace ScriptConstants
