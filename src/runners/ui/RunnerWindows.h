// The runners' windows as the window factory creates them.
#pragma once

class WindowFactory;

void registerRunnerWindows(WindowFactory &factory);
