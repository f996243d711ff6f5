// The stored properties of one form's controls (dictionary table OBJETOS,
// one row per form and control name), read in one statement per form.
//
// Promises:
// - read() sends a single statement whatever the number of controls, and
//   a failure to read leaves an empty set (a window opens with its
//   generated look rather than not at all).
// - Streams are bound and read as bytes, never through a text encoding, so
//   a stored blob comes back byte for byte.
// - Rows are keyed by the form's code and the control's name: two forms
//   never share a row.
// - save() and remove() throw what the dictionary connection throws; a
//   control without a name is refused with a message.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

class Connection;

class StoredProperties
{
public:
    static StoredProperties read(Connection &dictionary, const QString &formCode);

    // The stream stored for the control of this name, compared upper-cased.
    std::optional<QByteArray> stream(const QString &objectName) const;
    qsizetype size() const { return mStreams.size(); }

    // Writes the row of (formCode, objectName): changed when it exists,
    // added otherwise.
    static void save(Connection &dictionary, const QString &formCode, const QString &objectName,
                     const QByteArray &stream);
    // Deletes the row; false when there was none.
    static bool remove(Connection &dictionary, const QString &formCode, const QString &objectName);

private:
    QHash<QString, QByteArray> mStreams;
};
