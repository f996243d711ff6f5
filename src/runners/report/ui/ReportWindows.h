// Registers the report window with the window factory.
#pragma once

class WindowFactory;

void registerReportWindows(WindowFactory &factory);
