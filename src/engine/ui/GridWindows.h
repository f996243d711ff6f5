// The colour-by-size grid windows as auto-fill opens them: the handlers of
// "CONSULTA_GRADE_I", "CONSULTA_GRADE_IV" and "CONSULTA_GRADE_V".
#pragma once

class AutoFillRegistry;

void registerGridWindows(AutoFillRegistry &registry);
