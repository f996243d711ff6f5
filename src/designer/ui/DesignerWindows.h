// The designers' windows as the window factory creates them: the five menu
// trees, the table designer and the object designer.
#pragma once

class WindowFactory;

void registerDesignerWindows(WindowFactory &factory);
