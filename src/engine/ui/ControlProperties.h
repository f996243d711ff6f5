// The property facade: the stored and scripted property names of a control
// ("Left", "Caption", "Font.Style", "Columns[2].Title.Caption") read from
// and written onto the Qt widget that plays it. The stored-property apply
// step, the form script's objects and the inspector all go through here, so
// a name means the same on each path.
//
// Promises:
// - Only visual properties exist here (geometry, visibility, enabled,
//   caption, text, hint, colours, font, read-only, tab stop and order, grid
//   column titles, widths and visibility); nothing here binds an event.
// - Names are compared upper-cased. Values are plain: int, bool, QString,
//   and QStringList for a font style ("fsBold", ...). A colour is the
//   stored integer (BGR, or a negative system colour resolved against the
//   widget's palette) or its name ("clInfoBk"); the value written is the
//   value read back.
// - apply() is all or nothing: a stream with a value of the wrong kind
//   changes nothing and answers false.
#pragma once

#include "engine/properties/ComponentStream.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QWidget;

namespace ControlProperties {

// The class name a stream names this widget by ("TDBEdit", "TLabel", ...).
QString className(const QWidget *widget);
// The properties the widget has, in the order the inspector lists them.
QStringList names(const QWidget *widget);

// Nothing when the widget has no such property.
std::optional<QVariant> get(const QWidget *widget, const QString &name);
// False when the widget has no such property; throws UserError for a value
// the property cannot take.
bool set(QWidget *widget, const QString &name, const QVariant &value);

// A stored value as the facade takes it; nothing when it is of no kind the
// property can hold.
std::optional<QVariant> fromStream(const QString &name, const StreamValue &value);
// Applies the visual properties of a stored component; properties the
// widget lacks are skipped.
bool apply(QWidget *widget, const StreamComponent &component);
// The widget as a stored component: its class, name and the properties
// whose values differ from the class's defaults (geometry always).
StreamComponent capture(const QWidget *widget);

// A stored colour on this widget's palette.
QColor colour(qint32 value, const QWidget *widget);

} // namespace ControlProperties
