#pragma once

#include "base/visible_text.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace studio {

// What a property's value is, as far as showing it goes (the runtime's PropertyType).
enum class ValueType { Number, Boolean, Colour, Position, Twips, Text, Picture };

// One line a program sends (see the runtime's monitor for the format).
struct Report {
    // Control (F): the form has this control; Loaded (L), Unloaded (U): a
    // control-array element came or went; Property (P): a value of the
    // control inspected; State (S): the program is held or runs.
    enum Kind { Greeting, Begin, Event, Error, Control, Loaded, Unloaded, Property, State } kind = Event;
    double ms = 0;        // since the program started
    QString control;
    int index = -1;       // -1 outside a control array
    QString event;
    QString handler;
    qint64 micros = 0;    // how long the handler ran
    QString message;      // an error's text; a greeting's program name
    qint64 pid = 0;       // a greeting's process id
    QString controlKind;  // F, L: the runtime's kind name (Form, CommandButton, ...)
    QString property;     // P: the property's name
    ValueType type = ValueType::Number; // P
    QString value;        // P: the value as text (True, 0x00BBGGRR, 1200, the text, a picture's name)
    int pixels = 0;       // P: the whole pixels a Position or Twips lands on
    bool hasPixels = false;
    bool paused = false;  // S
};

// The control kinds a form can report, and the value types, by their names.
bool isControlKind(const QByteArray& name);
std::optional<ValueType> valueTypeNamed(const QByteArray& name);

// Longer lines are not reports; they are dropped unread.
inline constexpr qsizetype kMaxReportBytes = 1024;

// The report in one line (without its line end), or nothing if malformed.
// Free texts come back with control and direction characters made visible.
std::optional<Report> parseReport(const QByteArray& line);

} // namespace studio
