// The demonstration shop a new embedded installation starts with, read from
// data (a JSON document the program carries as a resource), so that a first
// login finds a few working windows: tables and their fields, forms, a menu
// and some rows.
//
// Promises:
// - The document is read and checked whole (its form, names, field types
//   and values) before the first row is written; a bad one is refused with
//   a message and writes nothing.
// - The dictionary rows and the menu commit together, the physical tables
//   are made by the same DDL run the table designer uses, and the sample
//   rows commit together; values are bound, names must be plain
//   identifiers.
// - Installing over an installation that already has any of the document's
//   forms does nothing: the content is for new installations only.
#pragma once

#include <QByteArray>
#include <QString>

class Connection;

namespace DemoContent {

// The document the program carries.
QByteArray document();

// Returns false (and writes nothing) when the installation already has the
// content. Throws UserError for a bad document and DatabaseError when the
// server refuses a step.
bool install(Connection &dictionary, Connection &data, const QByteArray &json);

// The carried document into the default environment of the installation
// at `root` on `server`, as its first start does.
bool installInto(const QString &root, const QString &server);

} // namespace DemoContent
