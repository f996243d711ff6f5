// The form engine's windows as the window factory creates them.
#pragma once

class WindowFactory;

void registerEngineWindows(WindowFactory &factory);
