/*
 * Maps each camera state to its enabled buttons; Sair stays enabled in every state.
 */
#include "app/ui/webcam/WebCamButtons.h"

WebCamButtons WebCamButtons::forState(State state)
{
    switch (state) {
    case State::Off:
        return {true, false, false, true, false};
    case State::On:
        return {false, true, true, true, false};
    case State::Captured:
        return {false, true, true, true, true};
    }
    return {};
}
