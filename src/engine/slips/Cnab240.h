// FEBRABAN's 240-position interbank layout for billing ("CNAB240"): the
// remittance (file header, lot header, segments P, Q and R per title, lot
// and file trailers) and the return (segments T and U per occurrence).
//
// Promises: pure functions over lines. Every written line has 240
// characters: numbers right-aligned with zeros, texts left-aligned with
// blanks, upper case without accents. A text field longer than its place is
// cut (names and addresses are, by the standard); a number is never cut: one
// too long refuses the file naming the document and the field. A return
// file is checked whole (lengths, record types, the trailers' counts)
// before one occurrence is given.
#pragma once

#include "engine/slips/BankSlipComponent.h"

#include <QStringList>

#include <functional>

namespace Cnab240 {

inline constexpr int kLineLength = 240;

QStringList remittance(const BankSlipComponent &component, const QDateTime &now, int sequence);
// The same lines handed to `each` one at a time as they are made, so a
// caller writing them holds no list of the whole file.
void writeRemittance(const BankSlipComponent &component, const QDateTime &now, int sequence,
                     const std::function<void(const QString &line)> &each);
QList<BankSlipOccurrence> readReturn(const QStringList &lines);
// The titles of a remittance as the bank reads them back (names and
// addresses as written: upper case without accents), checked as a return.
QList<BankSlipDocument> readRemittance(const QStringList &lines);

// The standard's description of a reason code for an occurrence code;
// empty when the standard has none.
QString reasonDescription(const QString &occurrence, const QString &reason);
// A text as the layout wants it: upper case, accents dropped, anything but
// printable ASCII as a blank.
QString plainText(const QString &text);

} // namespace Cnab240
