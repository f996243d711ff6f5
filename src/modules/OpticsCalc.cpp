// The percentages are W(x) of the Part's description taken on the exact
// quotient: discount x 100 / price rounded once, half to even, to two places.
// The original ran in extended precision, where a half could land on either
// side; an exact quotient has no such noise.
#include "modules/OpticsCalc.h"

namespace {

// Example of the single rounding: a discount of 0.01 on a price of 8 gives 1 / 8 = 0.125, a tie at
// the third place, which half to even turns into 0.12. Callers only reach this with a non-zero
// price.
Decimal opticsPercentOf(const Decimal &discount, const Decimal &price)
{
    return (discount * 100).divided(price, 2, RoundingMode::HalfEven);
}

// A missing key, a NULL value and a value Decimal cannot parse all give Decimal(). That is how
// null numbers in the fields read as 0.
Decimal opticsNumber(const QVariantMap &fields, const QString &name)
{
    const QVariant value = fields.value(name);
    if (value.isNull())
        return {};
    return Decimal::fromVariant(value).value_or(Decimal());
}

// A missing or NULL field gives an empty string. Other values are converted to text and trimmed,
// so a code padded with spaces compares by its characters alone.
QString opticsText(const QVariantMap &fields, const QString &name)
{
    const QVariant value = fields.value(name);
    return value.isNull() ? QString() : value.toString().trimmed();
}

// A code as the field takes it: an empty editor clears the field.
QVariant opticsCode(const QString &code)
{
    // A whitespace-only editor counts as empty and is stored as NULL; any other code is stored
    // trimmed.
    return code.trimmed().isEmpty() ? QVariant() : QVariant(code.trimmed());
}

// The fields are prefix_PRECO, prefix_DESCONTO and prefix plus netName. For example, ARMACAO with
// _PRECO_LIQUIDO gives ARMACAO_PRECO, ARMACAO_DESCONTO and ARMACAO_PRECO_LIQUIDO. The percentage
// has no field, so it stays at its default here.
void opticsReadTriad(const QVariantMap &fields, const QString &prefix, const QString &netName, OpticsTriad &triad)
{
    triad.price = opticsNumber(fields, prefix + QStringLiteral("_PRECO"));
    triad.discount = opticsNumber(fields, prefix + QStringLiteral("_DESCONTO"));
    triad.net = opticsNumber(fields, prefix + netName);
}

// The inverse of opticsReadTriad: only price, discount and net are stored, never the percentage.
void opticsWriteTriad(QVariantMap &fields, const QString &prefix, const QString &netName, const OpticsTriad &triad)
{
    fields.insert(prefix + QStringLiteral("_PRECO"), QVariant::fromValue(triad.price));
    fields.insert(prefix + QStringLiteral("_DESCONTO"), QVariant::fromValue(triad.discount));
    fields.insert(prefix + netName, QVariant::fromValue(triad.net));
}

// Keys are LENTE_, the side, then the measure. Side LD gives LENTE_LD_LONGE_ESFERICO, and so on
// for all nine values.
void opticsReadEye(const QVariantMap &fields, const QString &side, OpticsEye &eye)
{
    const QString p = QStringLiteral("LENTE_") + side;
    eye.farSphere = opticsNumber(fields, p + QStringLiteral("_LONGE_ESFERICO"));
    eye.farCylinder = opticsNumber(fields, p + QStringLiteral("_LONGE_CILINDRICO"));
    eye.farAxis = opticsNumber(fields, p + QStringLiteral("_LONGE_EIXO"));
    eye.farDnp = opticsNumber(fields, p + QStringLiteral("_LONGE_DNP"));
    eye.addition = opticsNumber(fields, p + QStringLiteral("_ADICAO"));
    eye.nearSphere = opticsNumber(fields, p + QStringLiteral("_PERTO_ESFERICO"));
    eye.nearCylinder = opticsNumber(fields, p + QStringLiteral("_PERTO_CILINDRICO"));
    eye.nearAxis = opticsNumber(fields, p + QStringLiteral("_PERTO_EIXO"));
    eye.nearDnp = opticsNumber(fields, p + QStringLiteral("_PERTO_DNP"));
}

void opticsWriteEye(QVariantMap &fields, const QString &side, const OpticsEye &eye)
{
    const QString p = QStringLiteral("LENTE_") + side;
    fields.insert(p + QStringLiteral("_LONGE_ESFERICO"), QVariant::fromValue(eye.farSphere));
    fields.insert(p + QStringLiteral("_LONGE_CILINDRICO"), QVariant::fromValue(eye.farCylinder));
    fields.insert(p + QStringLiteral("_LONGE_EIXO"), QVariant::fromValue(eye.farAxis));
    fields.insert(p + QStringLiteral("_LONGE_DNP"), QVariant::fromValue(eye.farDnp));
    fields.insert(p + QStringLiteral("_ADICAO"), QVariant::fromValue(eye.addition));
    fields.insert(p + QStringLiteral("_PERTO_ESFERICO"), QVariant::fromValue(eye.nearSphere));
    fields.insert(p + QStringLiteral("_PERTO_CILINDRICO"), QVariant::fromValue(eye.nearCylinder));
    fields.insert(p + QStringLiteral("_PERTO_EIXO"), QVariant::fromValue(eye.nearAxis));
    fields.insert(p + QStringLiteral("_PERTO_DNP"), QVariant::fromValue(eye.nearDnp));
}

// The service codes live in LENTE_<side>_TRATAMENTO and LENTE_<side>_COLORACAO, and their money in
// those names plus _PRECO, _DESCONTO and _LIQUIDO. The order holds a single treatment and
// colouring, read from the one side the caller picks.
void opticsReadServices(const QVariantMap &fields, const QString &side, OpticsOrder &order)
{
    const QString p = QStringLiteral("LENTE_") + side;
    order.treatmentCode = opticsText(fields, p + QStringLiteral("_TRATAMENTO"));
    opticsReadTriad(fields, p + QStringLiteral("_TRATAMENTO"), QStringLiteral("_LIQUIDO"), order.treatment);
    order.colouringCode = opticsText(fields, p + QStringLiteral("_COLORACAO"));
    opticsReadTriad(fields, p + QStringLiteral("_COLORACAO"), QStringLiteral("_LIQUIDO"), order.colouring);
}

// A side with a lens sold gets the order's single treatment and colouring, codes included. A side
// without one gets zero money, and its code fields are not inserted into the map at all.
void opticsWriteServices(QVariantMap &fields, const QString &side, const OpticsOrder &order, bool sold)
{
    const QString p = QStringLiteral("LENTE_") + side;
    if (sold) {
        fields.insert(p + QStringLiteral("_TRATAMENTO"), opticsCode(order.treatmentCode));
        opticsWriteTriad(fields, p + QStringLiteral("_TRATAMENTO"), QStringLiteral("_LIQUIDO"), order.treatment);
        fields.insert(p + QStringLiteral("_COLORACAO"), opticsCode(order.colouringCode));
        opticsWriteTriad(fields, p + QStringLiteral("_COLORACAO"), QStringLiteral("_LIQUIDO"), order.colouring);
        return;
    }
    // A default triad: every amount is a default Decimal.
    const OpticsTriad none;
    opticsWriteTriad(fields, p + QStringLiteral("_TRATAMENTO"), QStringLiteral("_LIQUIDO"), none);
    opticsWriteTriad(fields, p + QStringLiteral("_COLORACAO"), QStringLiteral("_LIQUIDO"), none);
}

bool opticsHasCode(const QString &code)
{
    return !code.trimmed().isEmpty();
}

}  // namespace

namespace OpticsCalc {

// Example: a price of 200 with a discount of 30 gives a percentage of 15.00 and a net of 170. With
// a price of 0 the percentage keeps its old value to avoid dividing by zero, but the net is still
// price minus discount.
void discountChanged(OpticsTriad &triad)
{
    if (!triad.price.isZero())
        triad.percent = opticsPercentOf(triad.discount, triad.price);
    triad.net = triad.price - triad.discount;
}

// Example: a price of 99.90 at 15 percent gives 1498.50 / 100 = 14.985, rounded half to even to
// 14.98, so the net is 84.92.
void percentChanged(OpticsTriad &triad)
{
    triad.discount = (triad.price * triad.percent).divided(100, 2, RoundingMode::HalfEven);
    triad.net = triad.price - triad.discount;
}

// The discount is the plain difference with no rounding. Example: a price of 150 with a net of 120
// gives a discount of 30 and a percentage of 20.00.
void netChanged(OpticsTriad &triad)
{
    triad.discount = triad.price - triad.net;
    if (!triad.price.isZero())
        triad.percent = opticsPercentOf(triad.discount, triad.price);
}

// Price and percentage are reset first, so a missing row or non-positive values leave 0. Values of
// 0 or less count as absent. The promotional check runs last, so it overrides the maximum price
// and drops the standard percentage. For example, maximum 300, standard 10 and promotional 250
// give price 250 and percentage 0 before rule A. Rule A then works on the discount already in the
// triad.
void priceProduct(OpticsTriad &triad, const std::optional<OpticsProductPrice> &row)
{
    triad.price = Decimal();
    triad.percent = Decimal();
    if (row) {
        if (row->maximum > 0)
            triad.price = row->maximum;
        if (row->standardDiscount > 0)
            triad.percent = row->standardDiscount;
        if (row->promotional > 0) {
            triad.price = row->promotional;
            triad.percent = Decimal();
        }
    }
    discountChanged(triad);
}

// A missing price becomes 0, and rule A then leaves the percentage unchanged while the net becomes
// minus the discount.
void priceService(OpticsTriad &triad, const std::optional<Decimal> &unitPrice)
{
    triad.price = unitPrice.value_or(Decimal());
    discountChanged(triad);
}

// Only a positive cylinder is rewritten. The sphere absorbs the cylinder, the cylinder changes
// sign and the axis turns 90 degrees. Example: sphere -2.00, cylinder +0.75 at axis 30 become
// sphere -1.25, cylinder -0.75 at axis 120. An axis of exactly 90 becomes 180.
void transpose(OpticsEye &eye)
{
    if (eye.farCylinder <= 0)
        return;
    eye.farSphere = eye.farSphere + eye.farCylinder;
    eye.farCylinder = -eye.farCylinder;
    eye.farAxis = eye.farAxis > 90 ? eye.farAxis - 90 : eye.farAxis + 90;
}

namespace {
// Copies the far cylinder and axis to near and sets the near DNP one below the far one (32 gives
// 31). The near sphere is set by the callers.
void opticsNearFromFar(OpticsEye &eye)
{
    eye.nearCylinder = eye.farCylinder;
    eye.nearAxis = eye.farAxis;
    eye.nearDnp = eye.farDnp - 1;
}
}  // namespace

// Example: a far sphere of -1.50 with an addition of 2.00 gives a near sphere of +0.50. An
// addition of 0 or less changes nothing.
void nearFromAddition(OpticsEye &eye)
{
    if (eye.addition <= 0)
        return;
    eye.nearSphere = eye.farSphere + eye.addition;
    opticsNearFromFar(eye);
}

void additionFromNear(OpticsEye &eye)
{
    // Returning when the addition already matches keeps an unchanged near sphere from overwriting
    // the near cylinder, axis and DNP again. Example: far -1.50 and near +0.75 give an addition of
    // 2.25.
    if (eye.nearSphere.isZero() || eye.addition == eye.nearSphere - eye.farSphere)
        return;
    eye.addition = eye.nearSphere - eye.farSphere;
    opticsNearFromFar(eye);
}

// Value-initialisation resets all nine values to a default Decimal.
void clearEye(OpticsEye &eye)
{
    eye = OpticsEye();
}

void clearFrameWhenEmpty(OpticsOrder &order)
{
    // Whitespace-only codes count as absent. Only the measurements and frame type are cleared;
    // codes, quantities and prices are left as they are.
    if (opticsHasCode(order.frameCode) || opticsHasCode(order.rightLensCode) || opticsHasCode(order.leftLensCode))
        return;
    order.mounting = Decimal();
    order.bridge = Decimal();
    order.rim = Decimal();
    order.largest = Decimal();
    order.height = Decimal();
    order.frameType = -1;
    order.finalDiameter = Decimal();
    order.pantoscopic = Decimal();
    order.vertex = Decimal();
}

// When either eye has a positive far DNP the far values are used, otherwise the near ones.
// Example: bridge 18, rim 52, DNPs 32 and 31, largest 54 gives 18 + 52 - 62 + 54 + 2 = 64.
Decimal finalDiameter(const OpticsOrder &order)
{
    if (order.bridge.isZero())
        return {};
    const bool far = order.right.farDnp > 0 || order.left.farDnp > 0;
    const Decimal right = far ? order.right.farDnp : order.right.nearDnp;
    const Decimal left = far ? order.left.farDnp : order.left.nearDnp;
    Decimal dnp = right;
    // The left DNP wins when it is positive and smaller, or when the right one is 0. If both are
    // 0, the DNP term is 0.
    if ((left > 0 && left < right) || right.isZero())
        dnp = left;
    return order.bridge + order.rim - dnp * 2 + order.largest + 2;
}

bool needsCrmQuestion(const OpticsOrder &order)
{
    // Whitespace alone counts as no CRM, matching toFields, which then stores NULL.
    return order.crm.trimmed().isEmpty();
}

// Only the first failing check is reported, so the order of the checks sets which message the user
// sees. The four measurements are required only when a lens is sold.
QString refusal(const OpticsOrder &order)
{
    const bool rightLens = opticsHasCode(order.rightLensCode);
    const bool leftLens = opticsHasCode(order.leftLensCode);
    if (rightLens || leftLens) {
        if (order.bridge.isZero())
            return QStringLiteral("Ponte Deve ser Preenchido...");
        if (order.rim.isZero())
            return QStringLiteral("Aro Deve ser Preenchido...");
        if (order.largest.isZero())
            return QStringLiteral("D. Maior Deve ser Preenchido...");
        if (order.height.isZero())
            return QStringLiteral("Altura Deve ser Preenchido...");
    }
    const bool bothPositive = (order.right.farSphere > 0 && order.right.nearSphere > 0)
                              || (order.left.farSphere > 0 && order.left.nearSphere > 0);
    // Example: height 24 with mounting 18 leaves 6, below 8, so the order is refused. The check
    // applies only when an eye has both far and near spheres positive and a mounting is set.
    if (bothPositive && order.mounting > 0 && order.height - order.mounting < 8)
        return QStringLiteral("Campo de Longe Insuficiente...");
    if (opticsHasCode(order.frameCode) && order.frameType < 0)
        return QStringLiteral("Tipo de Armação Não Informado...");
    if (!rightLens && !leftLens) {
        if (opticsHasCode(order.treatmentCode))
            return QStringLiteral("Lente do Lado Direito - Tratamento sem Lente Não Permitido...");
        if (opticsHasCode(order.colouringCode))
            return QStringLiteral("Lente do Lado Direito - Coloração sem Lente Não Permitido...");
    }
    return {};
}

// The eyes are cleared before the diameter is computed, so a removed eye's DNP cannot be picked:
// its zero DNP makes finalDiameter take the other side.
void confirm(OpticsOrder &order)
{
    if (!opticsHasCode(order.rightLensCode))
        clearEye(order.right);
    if (!opticsHasCode(order.leftLensCode))
        clearEye(order.left);
    order.finalDiameter = finalDiameter(order);
}

// Percentages have no fields and stay at their defaults. The notes are taken untrimmed, and MEDICO
// reads through opticsNumber, so a NULL becomes 0.
OpticsOrder fromFields(const QVariantMap &fields)
{
    OpticsOrder order;
    order.frameCode = opticsText(fields, QStringLiteral("ARMACAO_PRODUTO"));
    order.frameQuantity = opticsNumber(fields, QStringLiteral("ARMACAO_QUANTIDADE"));
    opticsReadTriad(fields, QStringLiteral("ARMACAO"), QStringLiteral("_PRECO_LIQUIDO"), order.frame);
    order.rightLensCode = opticsText(fields, QStringLiteral("LENTE_LD_PRODUTO"));
    order.rightLensQuantity = opticsNumber(fields, QStringLiteral("LENTE_LD_QUANTIDADE"));
    opticsReadTriad(fields, QStringLiteral("LENTE_LD"), QStringLiteral("_PRECO_LIQUIDO"), order.rightLens);
    order.leftLensCode = opticsText(fields, QStringLiteral("LENTE_LE_PRODUTO"));
    order.leftLensQuantity = opticsNumber(fields, QStringLiteral("LENTE_LE_QUANTIDADE"));
    opticsReadTriad(fields, QStringLiteral("LENTE_LE"), QStringLiteral("_PRECO_LIQUIDO"), order.leftLens);
    opticsReadEye(fields, QStringLiteral("LD"), order.right);
    opticsReadEye(fields, QStringLiteral("LE"), order.left);
    // Left-only means no positive right quantity and a positive left one; every other case reads
    // the services from the right eye.
    const bool leftOnly = order.rightLensQuantity <= 0 && order.leftLensQuantity > 0;
    opticsReadServices(fields, leftOnly ? QStringLiteral("LE") : QStringLiteral("LD"), order);
    order.mounting = opticsNumber(fields, QStringLiteral("MONTAGEM"));
    order.bridge = opticsNumber(fields, QStringLiteral("PONTE"));
    order.rim = opticsNumber(fields, QStringLiteral("ARO"));
    order.largest = opticsNumber(fields, QStringLiteral("D_MAIOR"));
    order.height = opticsNumber(fields, QStringLiteral("ALTURA"));
    const qint64 type = opticsNumber(fields, QStringLiteral("TIPO")).toInt64();
    // TIPO 1 to 5 maps to 0 to 4; any other number, including 0 and NULL, gives -1. Example: 3
    // becomes 2.
    order.frameType = type >= 1 && type <= 5 ? int(type) - 1 : -1;
    order.finalDiameter = opticsNumber(fields, QStringLiteral("D_FINAL"));
    order.pantoscopic = opticsNumber(fields, QStringLiteral("INCL_PANTOGRAFICA"));
    order.vertex = opticsNumber(fields, QStringLiteral("DIST_VERTICAL"));
    order.crm = opticsText(fields, QStringLiteral("CRM"));
    order.crmUf = opticsText(fields, QStringLiteral("CRM_UF"));
    order.doctor = opticsNumber(fields, QStringLiteral("MEDICO")).toInt64();
    order.note1 = fields.value(QStringLiteral("OBSERVACAO_1")).toString();
    order.note2 = fields.value(QStringLiteral("OBSERVACAO_2")).toString();
    return order;
}

QVariantMap toFields(const OpticsOrder &order)
{
    QVariantMap fields;
    fields.insert(QStringLiteral("ARMACAO_PRODUTO"), opticsCode(order.frameCode));
    fields.insert(QStringLiteral("ARMACAO_QUANTIDADE"), QVariant::fromValue(order.frameQuantity));
    opticsWriteTriad(fields, QStringLiteral("ARMACAO"), QStringLiteral("_PRECO_LIQUIDO"), order.frame);
    fields.insert(QStringLiteral("LENTE_LD_PRODUTO"), opticsCode(order.rightLensCode));
    fields.insert(QStringLiteral("LENTE_LD_QUANTIDADE"), QVariant::fromValue(order.rightLensQuantity));
    opticsWriteTriad(fields, QStringLiteral("LENTE_LD"), QStringLiteral("_PRECO_LIQUIDO"), order.rightLens);
    fields.insert(QStringLiteral("LENTE_LE_PRODUTO"), opticsCode(order.leftLensCode));
    fields.insert(QStringLiteral("LENTE_LE_QUANTIDADE"), QVariant::fromValue(order.leftLensQuantity));
    opticsWriteTriad(fields, QStringLiteral("LENTE_LE"), QStringLiteral("_PRECO_LIQUIDO"), order.leftLens);
    opticsWriteEye(fields, QStringLiteral("LD"), order.right);
    opticsWriteEye(fields, QStringLiteral("LE"), order.left);
    // When both eyes are sold they get the same service codes and money, because the order holds a
    // single service pair.
    opticsWriteServices(fields, QStringLiteral("LD"), order, order.rightLensQuantity > 0);
    opticsWriteServices(fields, QStringLiteral("LE"), order, order.leftLensQuantity > 0);
    fields.insert(QStringLiteral("MONTAGEM"), QVariant::fromValue(order.mounting));
    fields.insert(QStringLiteral("PONTE"), QVariant::fromValue(order.bridge));
    fields.insert(QStringLiteral("ARO"), QVariant::fromValue(order.rim));
    fields.insert(QStringLiteral("D_MAIOR"), QVariant::fromValue(order.largest));
    fields.insert(QStringLiteral("ALTURA"), QVariant::fromValue(order.height));
    // TIPO is frameType + 1, so no type is stored as 0, which fromFields reads back as -1.
    fields.insert(QStringLiteral("TIPO"), order.frameType + 1);
    fields.insert(QStringLiteral("D_FINAL"), QVariant::fromValue(order.finalDiameter));
    fields.insert(QStringLiteral("INCL_PANTOGRAFICA"), QVariant::fromValue(order.pantoscopic));
    fields.insert(QStringLiteral("DIST_VERTICAL"), QVariant::fromValue(order.vertex));
    const bool withCrm = !order.crm.trimmed().isEmpty();
    fields.insert(QStringLiteral("CRM"), withCrm ? QVariant(order.crm.trimmed()) : QVariant());
    // MEDICO is kept only together with a CRM; without one it is stored as 0. CRM_UF is stored
    // independently of the CRM.
    fields.insert(QStringLiteral("MEDICO"), withCrm ? order.doctor : qint64(0));
    fields.insert(QStringLiteral("CRM_UF"), order.crmUf.trimmed().isEmpty() ? QVariant() : QVariant(order.crmUf.trimmed()));
    fields.insert(QStringLiteral("OBSERVACAO_1"), order.note1);
    fields.insert(QStringLiteral("OBSERVACAO_2"), order.note2);
    return fields;
}

}  // namespace OpticsCalc
