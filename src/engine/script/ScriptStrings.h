// "TStrings" for scripts: the lines of a TStringList a script creates, or of
// a host's list (a list box's Items), behind one set of members: Count,
// Text, Strings[i] (the default indexed property), Add, Insert, Delete,
// Clear, IndexOf, and Free (the context frees what nobody holds).
//
// Promises:
// - An index outside 0..Count-1 is refused with a message naming it; a list
//   never grows past kMaxItems lines, so a runaway loop cannot eat memory
//   before its budget stops it.
// - IndexOf compares without regard to case, as the lists scripts are
//   written for did.
#pragma once

#include "engine/script/ScriptObject.h"

#include <QStringList>

class ScriptStrings : public ScriptObject
{
public:
    static constexpr int kMaxItems = 1'000'000;

    // "TStringList", whose Create makes an empty list.
    static std::shared_ptr<ScriptObject> listClass();

    QString className() const override { return QStringLiteral("TStrings"); }
    bool getProperty(const QString &name, ScriptValue &value) override;
    bool setProperty(const QString &name, const ScriptValue &value) override;
    bool getIndexed(const QString &name, const QList<ScriptValue> &index, ScriptValue &value) override;
    bool setIndexed(const QString &name, const QList<ScriptValue> &index, const ScriptValue &value) override;
    bool callMethod(const QString &name, QList<ScriptValue> &args, ScriptValue &result) override;

protected:
    // The storage; each call may throw UserError (a list whose owner is gone).
    virtual int count() const = 0;
    virtual QString at(int i) const = 0;
    virtual void replace(int i, const QString &text) = 0;
    virtual void insert(int i, const QString &text) = 0;
    virtual void removeAt(int i) = 0;
    virtual void clear() = 0;

private:
    int checkedIndex(const ScriptValue &index, bool forInsert) const;
    void checkRoom(qsizetype adding) const;
};
