// Auto-fill ("Auto-Preenchimento", Ctrl+X): what the form window opens for
// the focused control's help keyword, and what it pauses and restores
// around it.
//
// Promises:
// - Nothing happens unless the window has an operation pending.
// - From a grid: in a budget (master table VAREJO_ORCAMENTOS) a row being
//   typed with a product refuses with budgetItemPending(), one without is
//   cancelled first; a built-in keyword runs its registered handler, or is
//   refused naming its window; any other keyword is a query code.
// - A query code from a grid: the central server is checked first (giving
//   up ends the command, nothing else happens); lookups and the change log
//   pause while the dialog fills rows and are on again afterwards, also
//   when the dialog fails, whose message propagates unchanged; the grid's
//   dataset is read again after a dialog that ran.
// - From a field editor every keyword, a built-in one too, is a query code;
//   nothing is paused or read again.
#pragma once

#include "engine/autofill/AutoFillRegistry.h"

#include <functional>

class AutoFill
{
public:
    static const QString &caption();           // "Auto-Preenchimento"
    static const QString &budgetItemPending();  // "Confirme ou Cancele o Item Atual ..."

    // Shows the generic dialog on query `code` with `caption`; the
    // context's grid is its target (null from a field editor).
    using GenericDialog = std::function<void(AutoFillContext &context, const QString &code, const QString &caption)>;
    // Checks the central server for query `code`; throws when the user
    // gives up (AutoFillQuery::ensureCentralServer).
    using CentralCheck = std::function<void(AutoFillContext &context, const QString &code)>;

    AutoFill(const AutoFillRegistry &registry, GenericDialog dialog, CentralCheck centralCheck);

    // Ctrl+X on a grid whose help keyword is `keyword`.
    void fromGrid(AutoFillContext &context, const QString &keyword);
    // Ctrl+X on a field editor whose help keyword is `keyword`.
    void fromEditor(AutoFillContext &context, const QString &keyword);

private:
    const AutoFillRegistry &mRegistry;
    GenericDialog mDialog;
    CentralCheck mCentralCheck;
};
