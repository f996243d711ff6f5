// The windows of the program that the main window opens by class name.
#pragma once

class WindowFactory;

// Registers every window class built so far. Each subsystem adds its own
// windows here as they are written.
void registerProgramWindows(WindowFactory &factory);
