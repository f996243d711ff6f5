// Which buttons of the photo capture are enabled in each camera state.
#pragma once

#include <QRect>

struct WebCamButtons
{
    enum class State { Off, On, Captured };

    bool ativar = false;
    bool capturar = false;
    bool desativar = false;
    bool sair = false;
    bool armazenar = false;

    static WebCamButtons forState(State state);

    // The overlay frame, relative to the capture window's top-left corner.
    static QRect overlayFrame() { return {160, 95, 185, 214}; }
    // The 3x4 photo cut from the captured frame.
    static QRect photoRect() { return {100, 55, 121, 145}; }
};
