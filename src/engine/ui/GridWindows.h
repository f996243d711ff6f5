// The colour-by-size grid windows as auto-fill opens them: the handlers of
// "CONSULTA_GRADE_I" to "CONSULTA_GRADE_V" and "GRADE_FLEXIVEL".
#pragma once

class AutoFillRegistry;

void registerGridWindows(AutoFillRegistry &registry);
