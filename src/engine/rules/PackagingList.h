// The packages a bar code's product is sold in, as the package chooser
// lists them: the product of the bar code itself, then one row per package
// of that product. The field rules ask the user to choose only when there
// are two or more.
//
// An installation whose dictionary has no package table sells every
// product as itself: the list then holds the bar code's product alone.
#pragma once

#include <QVariant>

class Connection;

namespace PackagingList {

// The number of rows the chooser lists for `barcode` (bound as text): 0
// when no product has that bar code.
int count(Connection &connection, const QVariant &barcode);

} // namespace PackagingList
