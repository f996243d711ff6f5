// The product searches and the package chooser as other parts open them:
// the auto-fill keywords "CONSULTA_PRODUTOS_COMPLETA" and
// "CONSULTA_PRODUTOS_COMPLETA_II", and the window factory's "TFConsPro",
// "TFConsProII" and "TFEmbalagem", whose creators show the kept dialog
// modally and hand back no window (the request's object is the search
// text or the bar code).
#pragma once

class AutoFillRegistry;
class WindowFactory;

void registerProductWindows(WindowFactory &factory, AutoFillRegistry &registry);
