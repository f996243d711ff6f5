// Positions a form window on one record by its key: the locate box
// ("Registro...") and the record finder both end here.
//
// Promises:
// - The typed key is always bound, as a number for a numeric key and as
//   text for a text key; a text that is not a number for a numeric key is
//   refused with kNotANumber before anything is read.
// - The master shows the record alone and every detail with a field named
//   like the master's key follows it, read again.
// - A failure on the way leaves the window showing no record ("1=2" on the
//   master and its details) and is raised: the window never keeps showing
//   a record that is not the one asked for.
#pragma once

#include "common/dataset/Filter.h"

#include <functional>

class Field;
class FormSession;

class RecordLocator
{
public:
    static const QString kNotANumber;

    // The master's filter for `typed` on its key field.
    static Filter keyFilter(const Field &key, const QString &typed);
    // Filters the master to `typed` (a PRODUTOS window also finds a
    // product by its EAN), then calls `afterLocate` and has the details
    // follow.
    static void locate(FormSession &form, const QString &typed, const std::function<void()> &afterLocate = {});
    // The master and its details filtered with `filter` and read again.
    static void applyToMaster(FormSession &form, const Filter &filter);
};
