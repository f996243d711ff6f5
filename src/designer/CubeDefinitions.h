// The cubes page of the object designer without widgets: the cube row
// (CUBOS: its SQL) with its dimensions (DIMENSOES, numbered by DIMENSAO),
// measures (MEDIDAS, numbered by MEDIDA) and parameters (CUBOS_PARAMS).
// The user's arrangement (PARAMS) is the cube runner's, never a column
// here, so a save of the row leaves it as it is.
//
// Promises (beyond ObjectDefinitions'):
// - A measure's PERCENTUAL, PERCENTUAL_GRUPO, RANK and ACUMULADO take "S",
//   "N" or nothing; any other value is refused when it is set and the old
//   one stays.
#pragma once

#include "designer/ObjectDefinitions.h"

#include <utility>

class CubeDefinitions : public ObjectDefinitions
{
public:
    explicit CubeDefinitions(DesignerWrites &writes);

    Dataset &dimensions() const { return *mDimensions; }
    Dataset &measures() const { return *mMeasures; }
    Dataset &parameters() const { return *mParameters; }

    // TIPO_DIMENSAO -> DESCRICAO, and MEDIDA -> DESCRICAO of the measure
    // kinds, by code.
    QList<std::pair<int, QString>> dimensionKinds() const;
    QList<std::pair<int, QString>> measureKinds() const;

    static QString deleteQuestionText();
    static QString flagMessage();

private:
    Dataset *mDimensions = nullptr;
    Dataset *mMeasures = nullptr;
    Dataset *mParameters = nullptr;
};
