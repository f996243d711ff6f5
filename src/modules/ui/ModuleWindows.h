// The business modules' windows, registered with the window factory.
#pragma once

class WindowFactory;

void registerModuleWindows(WindowFactory &factory);
