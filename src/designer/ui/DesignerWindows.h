// The designers' windows as the window factory creates them: the five menu
// trees and the table designer.
#pragma once

class WindowFactory;

void registerDesignerWindows(WindowFactory &factory);
