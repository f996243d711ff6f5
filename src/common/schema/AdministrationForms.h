// The dictionary forms with which an installation manages itself: the
// users with their rights and grants ("USUARIOS"), the system parameters
// ("PARAMETROS") and the local company ("EMPRESA_LOCAL"), under a menu group
// of their own. Seeded into every dictionary, so that a new installation
// can create its users before anyone has designed a form.
//
// Promises:
// - A table or form of one of these names already in the dictionary, and
//   a menu item already naming one of the forms, are left as they are:
//   an installation's own version is never overwritten.
// - The grant detail tables are keyed on the user and the granted code
//   (their first two fields), so a grid row is always one grant.
// - The users who may manage users (the USUARIOS right) get every right on
//   the three forms, unless they already hold a grant row for one.
#pragma once

#include <QString>
#include <QStringList>

class Connection;
class SchemaWriter;

namespace AdministrationForms {

// "USUARIOS", "PARAMETROS", "EMPRESA_LOCAL".
const QStringList &formCodes();
// The data tables the forms show, which the schema made rather than the
// table designer: they get the origin columns every form table carries.
const QStringList &tables();

// The dictionary's rows: tables and fields, forms and the menu group.
void seed(SchemaWriter &w);
// Grants the forms to the users with the USUARIOS right on the data
// database `schema` (a qualifier as Connection::schemaOf gives it).
void grantToUserManagers(Connection &data, const QString &schema);

} // namespace AdministrationForms
