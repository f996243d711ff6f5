// The definition map of one form: the buttons that draw the form, its
// views' tables and the SQL rules they carry, as values a window places.
//
// Promises:
// - Reading only: the dictionary is read with bound values and never
//   written.
// - Every rule button carries what it opens (mode, table, field, the
//   integration's ORDEM) as data: no caller parses a caption or a hint.
// - A form that does not exist is an error with its code; a form without
//   views maps to the form button alone.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

class Connection;

// What a map button opens: a rule's SQL editor (mode "CR", "CV", "CC",
// "TG", "TV", "TR", "IN"), a table's field list or a field's lookup chooser
// (mode empty).
struct MapTarget
{
    QString mode;
    QString table;
    QString field;
    int order = 0; // the integration's ORDEM

    bool operator==(const MapTarget &) const = default;
};

struct MapButton
{
    enum class Kind {
        Form,
        Table,
        FinalSave,
        FinalValidation,
        Restrictive,
        Integration,
        Totalization,
        Routine,
        Validation,
        Calculation,
        Lookup
    };
    Kind kind = Kind::Form;
    QString name;
    QString caption;
    QString hint;
    QRect geometry;
    MapTarget target;
};

class DefinitionMap
{
public:
    static constexpr int kButtonWidth = 120;

    // The buttons of `form`, in the order they are placed. Throws UserError
    // when no form has that code.
    static QList<MapButton> build(Connection &dictionary, const QString &form);

    // The form button alone, as the map's third button adds it again.
    static MapButton formButton(Connection &dictionary, const QString &form);
};
