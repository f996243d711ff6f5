// The product a bar code (EAN) stands for, as PRODUTOS_EAN lists them: the
// one lookup the locate box, the runners' product parameters, the field
// rules and the package chooser share.
#pragma once

#include <QVariant>

class Connection;

namespace ProductEan {

// PRODUTO of the row whose EAN is `ean` (trimmed, bound), or a null value
// when there is none or the installation has no PRODUTOS_EAN. The statement
// is guarded: a failure does not spoil an open transaction.
QVariant product(Connection &connection, const QVariant &ean);

} // namespace ProductEan
