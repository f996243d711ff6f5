// The designers' windows as the window factory creates them: the five menu
// trees so far.
#pragma once

class WindowFactory;

void registerDesignerWindows(WindowFactory &factory);
