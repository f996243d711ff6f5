// Where a product's picture is: a file named after the product's code in
// the installation's pictures folder, with or without an extension (its
// format is read from its content, not from its name).
//
// A code that could leave the folder (a path separator, "..") finds
// nothing, as does an empty one.
#pragma once

#include <QString>

namespace ProductPicture {

// The picture file of `code` in `folder`; empty when there is none.
QString find(const QString &folder, const QString &code);

} // namespace ProductPicture
