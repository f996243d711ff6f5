// The optical order line as auto-fill hands it to its dialog ("OTICA"): the
// focused grid's row put in edit (or a new one appended), its fields handed
// by name to the window "TFOtica" through the window factory, and the
// fields it hands back written and posted.
//
// Promises:
// - Without a shell that knows "TFOtica" the factory's message naming it is
//   raised and the row is not touched.
// - "Cancelar" (or a dialog that failed) cancels the row; "Confirmar"
//   writes every field handed back that the dataset has, then posts, so a
//   refused post leaves the row in edit with its message.
#pragma once

class AutoFillRegistry;
struct AutoFillContext;

namespace OpticsOrderFill {

void run(AutoFillContext &context);
void registerWith(AutoFillRegistry &registry);

}  // namespace OpticsOrderFill
