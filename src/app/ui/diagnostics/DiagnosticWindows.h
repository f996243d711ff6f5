// The log viewers and the lock monitor as the window factory creates them.
#pragma once

class WindowFactory;

void registerDiagnosticWindows(WindowFactory &factory);
