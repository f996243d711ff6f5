// A calculated measure's formula: arithmetic over the cube's other
// measures, evaluated per cell on their aggregated values.
//
// Promises:
// - The language is numbers (decimal point "."), measures named by their
//   CAMPO (any letter case, bare or in square brackets), + - * /,
//   parentheses and unary minus. Nothing else parses: no functions, no
//   names outside the cube's measures, no script. Dictionary text arrives
//   through packages too, so it is read, never run.
// - parse() refuses a text that does not parse or names no measure of the
//   cube with a UserError naming the measure and the position (from 1) of
//   the fault.
// - evaluate() computes in Decimal; an empty operand, a division by zero or
//   a result out of Decimal's range gives an empty value, never an error.
#pragma once

#include "common/Decimal.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class CubeFormula
{
public:
    // Places a quotient keeps.
    static constexpr int kQuotientScale = 6;

    // `measures` are the CAMPO of every measure of the cube, by index;
    // `owner` names the measure in messages.
    static CubeFormula parse(const QString &text, const QStringList &measures, const QString &owner);

    using Operand = std::function<std::optional<Decimal>(int measure)>;
    std::optional<Decimal> evaluate(const Operand &operand) const;
    // The measures the formula reads, by index.
    QList<int> references() const;

private:
    struct Node
    {
        enum Kind { Number, Measure, Negate, Add, Subtract, Multiply, Divide } kind = Number;
        Decimal number;
        int measure = -1;
        int left = -1;
        int right = -1;
    };
    std::optional<Decimal> evaluate(int node, const Operand &operand) const;

    QList<Node> mNodes;
    int mRoot = -1;

    friend class FormulaParser;
};
