/*
 * Edits an optical order: frame, two lenses and two services with quantity, price, discount,
 * percentage and net; each eye's far and near prescription; frame measures and type; the doctor by
 * CRM and state; two notes. start turns the caller's fields into mOrder, prices every coded item
 * and shows it. Each number editor is tied by name to one member of mOrder; leaving a field whose
 * text changed makes readEditors copy all editors into mOrder, the field's action recalculate
 * through OpticsCalc, and showOrder write the figures back. Confirming checks the order and sets
 * OpticsResult to 1, cancelling to 2; fields() returns the order.
 */
#include "modules/ui/TFOtica.h"

#include "common/DisplayFormat.h"
#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/session/SessionState.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/TFConfirme.h"
#include "engine/rules/LookupCondition.h"
#include "engine/ui/TFConsulta.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Formats given to DisplayFormat: kOticaMoney for prices and discounts, kOticaSigned for spheres,
// cylinders and additions, kOticaAxis for axes and DNP, kOticaWhole for quantities and frame
// measures.
const QString kOticaMoney = QStringLiteral(",0.00;-,0.00");
const QString kOticaSigned = QStringLiteral("+,0.00;-,0.00");
const QString kOticaAxis = QStringLiteral(",0.00");
const QString kOticaWhole = QStringLiteral("0");

// The product's description and its price row at the company's place; a
// product without a sale row is not priced.
const QString kOticaProductSql =
    QStringLiteral("SELECT P.DESCRICAO, L.DESCONTO_PADRAO, L.PRECO_MAXIMO, L.PRECO_VENDA_PROMOCIONAL "
                   "FROM PRODUTOS P JOIN PRODUTOS_LOCAIS L ON L.PRODUTO = P.PRODUTO "
                   "WHERE P.PRODUTO = :PRODUTO AND L.OBJETO_CONTROLE = :EMPRESA "
                   "AND EXISTS (SELECT 1 FROM PRODUTOS_VENDA V WHERE V.PRODUTO = P.PRODUTO)");
// A service's description and unit price by its code.
const QString kOticaServiceSql =
    QStringLiteral("SELECT DESCRICAO, VALOR_UNITARIO FROM SERVICOS_VENDA WHERE SERVICO_VENDA = :SERVICO");
// The doctor's entity and name for a CRM in a state; both keys are needed.
const QString kOticaDoctorSql =
    QStringLiteral("SELECT ENTIDADE, NOME FROM MEDICOS WHERE CRM = :CRM AND CRM_ESTADO = :UF");

// A null or unreadable value becomes a default Decimal instead of failing.
Decimal oticaDecimal(const QVariant &value)
{
    return Decimal::fromVariant(value).value_or(Decimal());
}

// setText() lays the text out again and starts the editor afresh (no undo,
// no selection, the cursor at the end, not modified) even when the text is
// the same; an editor that already is so is left alone, since an opening
// shows mostly the figures the last one did (zeros above all).
void oticaShow(QLineEdit *edit, const QString &text)
{
    if (edit->text() == text && !edit->isModified() && !edit->isUndoAvailable() && !edit->isRedoAvailable()
        && !edit->hasSelectedText() && edit->cursorPosition() == text.size())
        return;
    edit->setText(text);
}

// A centred heading for a column or a group of columns.
QLabel *oticaCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

TFOtica::TFOtica(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Oculos"));
    setObjectName(QStringLiteral("FOtica"));
    auto *layout = new QVBoxLayout(this);

    // Items: frame, lenses and services, each with its price triad.
    auto *items = new QGroupBox(this);
    auto *grid = new QGridLayout(items);
    // The first three headings are empty: the caption, the code with its finder button, and the
    // description columns.
    const QStringList heads{QString(), QString(), QString(), QStringLiteral("Quantidade"), QStringLiteral("Preço"),
                            QStringLiteral("Desconto"), QStringLiteral("%"), QStringLiteral("Liquido")};
    for (int c = 0; c < heads.size(); ++c)
        grid->addWidget(oticaCaption(heads.at(c), items), 0, c);
    int row = 1;
    // Lays out one item on its own grid row; editor names are the prefix plus a suffix, so
    // "ARMACAO" gives "ARMACAO_QUANTIDADE", "ARMACAO_PRECO" and so on. The accessors are called on
    // mOrder each time, reaching its current members. Services pass no quantity accessor and get
    // no quantity column.
    const auto addItem = [&](const QString &caption, QLineEdit *&code, QLabel *&description, const QString &prefix,
                             const QString &netName, std::function<OpticsTriad &(OpticsOrder &)> triad,
                             std::function<Decimal &(OpticsOrder &)> quantity, const std::function<void()> &pick) {
        grid->addWidget(new QLabel(caption, items), row, 0);
        grid->addWidget(addCode(code, description, pick), row, 1);
        grid->addWidget(description, row, 2);
        if (quantity)
            grid->addWidget(addNumber(prefix + QStringLiteral("_QUANTIDADE"), kOticaWhole, quantity), row, 3);
        // The price comes from the lookup, so its editor is read-only and readEditors never reads
        // it back.
        grid->addWidget(addNumber(prefix + QStringLiteral("_PRECO"), kOticaMoney,
                                  [triad](OpticsOrder &o) -> Decimal & { return triad(o).price; }, true),
                        row, 4);
        QLineEdit *discount = addNumber(prefix + QStringLiteral("_DESCONTO"), kOticaMoney,
                                        [triad](OpticsOrder &o) -> Decimal & { return triad(o).discount; });
        QLineEdit *percent = addNumber(prefix + QStringLiteral("_PERCENTUAL"), kOticaMoney,
                                       [triad](OpticsOrder &o) -> Decimal & { return triad(o).percent; });
        QLineEdit *net = addNumber(prefix + netName, kOticaMoney,
                                   [triad](OpticsOrder &o) -> Decimal & { return triad(o).net; });
        // Each of the three editable figures recalculates the item's triad from itself; these come
        // after the empty action addNumber registered and are the ones run when the field is left.
        whenLeft(discount, [this, triad] { OpticsCalc::discountChanged(triad(mOrder)); });
        whenLeft(percent, [this, triad] { OpticsCalc::percentChanged(triad(mOrder)); });
        whenLeft(net, [this, triad] { OpticsCalc::netChanged(triad(mOrder)); });
        grid->addWidget(discount, row, 5);
        grid->addWidget(percent, row, 6);
        grid->addWidget(net, row, 7);
        ++row;
    };
    addItem(QStringLiteral("Armação"), ArmacaoCodigo, ArmacaoDescricao, QStringLiteral("ARMACAO"),
            QStringLiteral("_PRECO_LIQUIDO"), [](OpticsOrder &o) -> OpticsTriad & { return o.frame; },
            [](OpticsOrder &o) -> Decimal & { return o.frameQuantity; }, [this] { pickProduct(ArmacaoCodigo); });
    // The group caption takes a row of its own.
    grid->addWidget(new QLabel(QStringLiteral("Lentes"), items), row++, 0);
    addItem(QStringLiteral("Direita"), LenteDireitaCodigo, LenteDireitaDescricao, QStringLiteral("LENTE_LD"),
            QStringLiteral("_PRECO_LIQUIDO"), [](OpticsOrder &o) -> OpticsTriad & { return o.rightLens; },
            [](OpticsOrder &o) -> Decimal & { return o.rightLensQuantity; },
            [this] { pickProduct(LenteDireitaCodigo); });
    addItem(QStringLiteral("Esquerda"), LenteEsquerdaCodigo, LenteEsquerdaDescricao, QStringLiteral("LENTE_LE"),
            QStringLiteral("_PRECO_LIQUIDO"), [](OpticsOrder &o) -> OpticsTriad & { return o.leftLens; },
            [](OpticsOrder &o) -> Decimal & { return o.leftLensQuantity; },
            [this] { pickProduct(LenteEsquerdaCodigo); });
    grid->addWidget(new QLabel(QStringLiteral("Serviço"), items), row++, 0);
    // A service's net editor is named with "_LIQUIDO", a product's with "_PRECO_LIQUIDO".
    addItem(QStringLiteral("Tratamento"), TratamentoCodigo, TratamentoDescricao, QStringLiteral("TRATAMENTO"),
            QStringLiteral("_LIQUIDO"), [](OpticsOrder &o) -> OpticsTriad & { return o.treatment; }, {},
            [this] { pickService(TratamentoCodigo); });
    addItem(QStringLiteral("Coloração"), ColoracaoCodigo, ColoracaoDescricao, QStringLiteral("COLORACAO"),
            QStringLiteral("_LIQUIDO"), [](OpticsOrder &o) -> OpticsTriad & { return o.colouring; }, {},
            [this] { pickService(ColoracaoCodigo); });
    layout->addWidget(items);

    // Leaving a code field with a changed code prices that item again, or clears it when the code
    // was erased.
    whenLeft(ArmacaoCodigo, [this] { priceFrame(); });
    whenLeft(LenteDireitaCodigo, [this] { priceLens(true); });
    whenLeft(LenteEsquerdaCodigo, [this] { priceLens(false); });
    whenLeft(TratamentoCodigo, [this] { priceService(true); });
    whenLeft(ColoracaoCodigo, [this] { priceService(false); });

    // The prescription: far and near, per eye.
    auto *prescription = new QGroupBox(this);
    auto *eyes = new QGridLayout(prescription);
    eyes->addWidget(oticaCaption(QStringLiteral("LONGE"), prescription), 0, 1, 1, 5);
    eyes->addWidget(oticaCaption(QStringLiteral("PERTO"), prescription), 0, 6, 1, 4);
    const QStringList eyeHeads{QStringLiteral("Esf."), QStringLiteral("Cil."), QStringLiteral("Eixo"), QStringLiteral("DNP"),
                               QStringLiteral("Adição"), QStringLiteral("Esf."), QStringLiteral("Cil."),
                               QStringLiteral("Eixo"), QStringLiteral("DNP")};
    for (int c = 0; c < eyeHeads.size(); ++c)
        eyes->addWidget(oticaCaption(eyeHeads.at(c), prescription), 1, c + 1);
    // Lays out one eye's nine prescription editors in columns 1 to 9 under eyeHeads, named
    // "LENTE_" plus the side plus the suffix, such as "LENTE_LD_LONGE_EIXO".
    const auto addEye = [&](int eyeRow, const QString &caption, const QString &side,
                            std::function<OpticsEye &(OpticsOrder &)> eye) {
        eyes->addWidget(new QLabel(caption, prescription), eyeRow, 0);
        const QString p = QStringLiteral("LENTE_") + side;
        struct Part
        {
            const char *suffix;
            const QString &format;
            Decimal OpticsEye::*member;
        };
        const Part parts[] = {{"_LONGE_ESFERICO", kOticaSigned, &OpticsEye::farSphere},
                              {"_LONGE_CILINDRICO", kOticaSigned, &OpticsEye::farCylinder},
                              {"_LONGE_EIXO", kOticaAxis, &OpticsEye::farAxis},
                              {"_LONGE_DNP", kOticaAxis, &OpticsEye::farDnp},
                              {"_ADICAO", kOticaSigned, &OpticsEye::addition},
                              {"_PERTO_ESFERICO", kOticaSigned, &OpticsEye::nearSphere},
                              {"_PERTO_CILINDRICO", kOticaSigned, &OpticsEye::nearCylinder},
                              {"_PERTO_EIXO", kOticaAxis, &OpticsEye::nearAxis},
                              {"_PERTO_DNP", kOticaAxis, &OpticsEye::nearDnp}};
        int column = 1;
        for (const Part &part : parts) {
            // The member pointer is copied out of the loop variable so each lambda keeps its own.
            const auto member = part.member;
            eyes->addWidget(addNumber(p + QLatin1String(part.suffix), part.format,
                                      [eye, member](OpticsOrder &o) -> Decimal & { return eye(o).*member; }),
                            eyeRow, column++);
        }
        // Three linked fields recalculate the eye: leaving the far axis transposes, the addition
        // derives the near figures, a near sphere derives the addition. numberEditor finds them by
        // name, so these must follow the loop that added them.
        whenLeft(numberEditor(p + QStringLiteral("_LONGE_EIXO")), [this, eye] { OpticsCalc::transpose(eye(mOrder)); });
        whenLeft(numberEditor(p + QStringLiteral("_ADICAO")), [this, eye] { OpticsCalc::nearFromAddition(eye(mOrder)); });
        whenLeft(numberEditor(p + QStringLiteral("_PERTO_ESFERICO")),
                 [this, eye] { OpticsCalc::additionFromNear(eye(mOrder)); });
    };
    addEye(2, QStringLiteral("Direita"), QStringLiteral("LD"), [](OpticsOrder &o) -> OpticsEye & { return o.right; });
    addEye(3, QStringLiteral("Esquerda"), QStringLiteral("LE"), [](OpticsOrder &o) -> OpticsEye & { return o.left; });
    layout->addWidget(prescription);

    auto *lower = new QHBoxLayout;
    auto *mounting = new QGroupBox(QStringLiteral("Montagem"), this);
    auto *mountingLayout = new QGridLayout(mounting);
    mountingLayout->addWidget(new QLabel(QStringLiteral("Altura"), mounting), 0, 0);
    mountingLayout->addWidget(addNumber(QStringLiteral("MONTAGEM"), kOticaWhole,
                                        [](OpticsOrder &o) -> Decimal & { return o.mounting; }),
                              1, 0);
    lower->addWidget(mounting);

    auto *frameData = new QGroupBox(QStringLiteral("Dados da Armação"), this);
    auto *frameLayout = new QGridLayout(frameData);
    struct Measure
    {
        const char *caption;
        const char *name;
        Decimal OpticsOrder::*member;
        bool readOnly;
    };
    // The final diameter is read-only: the event filter recalculates it from the other measures
    // after every change.
    const Measure measures[] = {{"Ponte", "PONTE", &OpticsOrder::bridge, false},
                                {"Aro", "ARO", &OpticsOrder::rim, false},
                                {"D.Maior", "D_MAIOR", &OpticsOrder::largest, false},
                                {"Altura", "ALTURA", &OpticsOrder::height, false},
                                {"Diametro\nFinal", "D_FINAL", &OpticsOrder::finalDiameter, true},
                                {"Anglo\nPant.", "INCL_PANTOGRAFICA", &OpticsOrder::pantoscopic, false},
                                {"Dist.\nVertice", "DIST_VERTICAL", &OpticsOrder::vertex, false}};
    int column = 0;
    for (const Measure &m : measures) {
        const auto member = m.member;
        frameLayout->addWidget(oticaCaption(QString::fromUtf8(m.caption), frameData), 0, column);
        frameLayout->addWidget(addNumber(QString::fromLatin1(m.name), kOticaWhole,
                                         [member](OpticsOrder &o) -> Decimal & { return o.*member; }, m.readOnly),
                               1, column++);
    }
    // Button ids are the names' indexes, 0 to 4, which readEditors stores as frameType; -1 when
    // none is checked.
    TipoArmacao = new QButtonGroup(this);
    auto *types = new QHBoxLayout;
    const QStringList typeNames{QStringLiteral("Metal"), QStringLiteral("Acetato"), QStringLiteral("Fio Naylon"),
                                QStringLiteral("Balgrife"), QStringLiteral("Segurança")};
    for (int i = 0; i < typeNames.size(); ++i) {
        auto *button = new QRadioButton(typeNames.at(i), frameData);
        TipoArmacao->addButton(button, i);
        types->addWidget(button);
    }
    // Spans every measure column; column is 7 after the loop.
    frameLayout->addLayout(types, 2, 0, 1, column);
    lower->addWidget(frameData);
    layout->addLayout(lower);

    auto *doctor = new QGridLayout;
    doctor->addWidget(new QLabel(QStringLiteral("CRM"), this), 0, 0);
    doctor->addWidget(new QLabel(QStringLiteral("UF"), this), 0, 1);
    doctor->addWidget(new QLabel(QStringLiteral("Nome do Médico"), this), 0, 3);
    CRM = new QLineEdit(this);
    UF = new QLineEdit(this);
    UF->setMaxLength(2);
    auto *doctorPick = new QToolButton(this);
    doctorPick->setText(QStringLiteral("..."));
    // Run through ErrorReporter::guarded, so a UserError from the finder or the doctor's read is
    // reported.
    connect(doctorPick, &QToolButton::clicked, this, [this] { ErrorReporter::guarded([this] { pickDoctor(); }); });
    NomeMedico = new QLabel(this);
    doctor->addWidget(CRM, 1, 0);
    doctor->addWidget(UF, 1, 1);
    doctor->addWidget(doctorPick, 1, 2);
    doctor->addWidget(NomeMedico, 1, 3);
    // Leaving either field with a changed text looks the doctor up again.
    whenLeft(CRM, [this] { findDoctor(); });
    whenLeft(UF, [this] { findDoctor(); });
    layout->addLayout(doctor);

    layout->addWidget(new QLabel(QStringLiteral("Observação"), this));
    Observacao1 = new QLineEdit(this);
    Observacao2 = new QLineEdit(this);
    layout->addWidget(Observacao1);
    layout->addWidget(Observacao2);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnConfirmar = new QPushButton(QStringLiteral("Confirmar"), this);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnConfirmar->setAutoDefault(false);
    btnCancelar->setAutoDefault(false);
    buttons->addWidget(btnConfirmar);
    buttons->addWidget(btnCancelar);
    layout->addLayout(buttons);
    // Confirmar's checks throw UserError, which guarded reports; Cancelar throws nothing and is
    // not wrapped.
    connect(btnConfirmar, &QPushButton::clicked, this, [this] { ErrorReporter::guarded([this] { ConfirmarClick(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { CancelarClick(); });
}

// Registers the editor under its object name with its format and accessor, which readEditors and
// showOrder walk. An editable one gets an empty action, so leaving it changed still reads every
// editor, recomputes the final diameter and reformats; the item and eye builders give some a real
// action afterwards.
QLineEdit *TFOtica::addNumber(const QString &name, const QString &format,
                              std::function<Decimal &(OpticsOrder &)> value, bool readOnly)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setAlignment(Qt::AlignRight);
    edit->setReadOnly(readOnly);
    edit->setMinimumWidth(60);
    mNumbers.insert(name, NumberEditor{edit, format, std::move(value)});
    if (!readOnly)
        whenLeft(edit, [] {});
    return edit;
}

// Returns the code editor and its finder button as one widget; the description label is parented
// to the dialog and the caller places it in its own column.
QWidget *TFOtica::addCode(QLineEdit *&code, QLabel *&description, const std::function<void()> &pick)
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    code = new QLineEdit(box);
    auto *button = new QToolButton(box);
    button->setText(QStringLiteral("..."));
    connect(button, &QToolButton::clicked, this, [pick] { ErrorReporter::guarded(pick); });
    row->addWidget(code);
    row->addWidget(button);
    description = new QLabel(this);
    description->setMinimumWidth(160);
    return box;
}

// Only editors given an action are watched; the filter compares their text on entry and on
// leaving.
void TFOtica::whenLeft(QLineEdit *edit, std::function<void()> action)
{
    mActions.insert(edit, std::move(action));
    edit->installEventFilter(this);
}

bool TFOtica::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && mActions.contains(edit)) {
        // Another window coming to the front (a question, the finder, an
        // error) is no leaving of the field: its entry value stands.
        const auto movedAway = [event] {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        };
        // A real entry records the text; an entry that only follows another window closing keeps
        // the text recorded before that window opened, unless none was recorded.
        if (event->type() == QEvent::FocusIn && (movedAway() || !mEntry.contains(edit))) {
            mEntry.insert(edit, edit->text());
        } else if (event->type() == QEvent::FocusOut && movedAway() && mEntry.contains(edit)) {
            // take drops the recorded text, so the next entry records afresh. Example: a quantity
            // enters as "1", the user types "2" and tabs away: the texts differ and the action
            // runs; tabbing through without typing runs nothing.
            const bool changed = mEntry.take(edit) != edit->text();
            if (changed)
                ErrorReporter::guarded([this, edit] {
                    readEditors();
                    mActions.value(edit)();
                    // The diameter follows every measure it is made of, so
                    // no stale figure is shown or written.
                    mOrder.finalDiameter = OpticsCalc::finalDiameter(mOrder);
                    showOrder();
                });
        }
    }
    // The event always goes on; the filter only watches.
    return QDialog::eventFilter(watched, event);
}

void TFOtica::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each showing puts the focus on the frame code.
    ArmacaoCodigo->setFocus();
}

// Read-only editors are skipped, so computed figures such as the prices and the final diameter
// stay as mOrder holds them. Text that does not parse in the editor's format becomes a default
// Decimal.
void TFOtica::readEditors()
{
    for (auto it = mNumbers.begin(); it != mNumbers.end(); ++it) {
        if (it->edit->isReadOnly())
            continue;
        it->value(mOrder) = DisplayFormat::read(it->edit->text().trimmed(), it->format).value_or(Decimal());
    }
    mOrder.frameCode = ArmacaoCodigo->text().trimmed();
    mOrder.rightLensCode = LenteDireitaCodigo->text().trimmed();
    mOrder.leftLensCode = LenteEsquerdaCodigo->text().trimmed();
    mOrder.treatmentCode = TratamentoCodigo->text().trimmed();
    mOrder.colouringCode = ColoracaoCodigo->text().trimmed();
    mOrder.frameType = TipoArmacao->checkedId();
    mOrder.crm = CRM->text().trimmed();
    mOrder.crmUf = UF->text().trimmed();
    mOrder.note1 = Observacao1->text();
    mOrder.note2 = Observacao2->text();
}

void TFOtica::showOrder()
{
    for (auto it = mNumbers.begin(); it != mNumbers.end(); ++it) {
        const Decimal &value = it->value(mOrder);
        // A value is formatted again only when it differs from the one last formatted for that
        // editor; otherwise the cached text is shown again.
        if (!it->formatted || !(*it->formatted == value)) {
            it->text = DisplayFormat::number(value, it->format);
            it->formatted = value;
        }
        oticaShow(it->edit, it->text);
    }
    oticaShow(ArmacaoCodigo, mOrder.frameCode);
    oticaShow(LenteDireitaCodigo, mOrder.rightLensCode);
    oticaShow(LenteEsquerdaCodigo, mOrder.leftLensCode);
    oticaShow(TratamentoCodigo, mOrder.treatmentCode);
    oticaShow(ColoracaoCodigo, mOrder.colouringCode);
    // A frame type with no button, -1 among them, unchecks them all; an exclusive group does not
    // let a checked button be unchecked, so exclusivity is lifted for the loop.
    if (QAbstractButton *type = TipoArmacao->button(mOrder.frameType)) {
        type->setChecked(true);
    } else {
        TipoArmacao->setExclusive(false);
        for (QAbstractButton *b : TipoArmacao->buttons())
            b->setChecked(false);
        TipoArmacao->setExclusive(true);
    }
    oticaShow(CRM, mOrder.crm);
    oticaShow(UF, mOrder.crmUf);
    oticaShow(Observacao1, mOrder.note1);
    oticaShow(Observacao2, mOrder.note2);
}

// Must run before the dialog is shown, since the actions use the session and connection set here.
// OpticsResult starts at 2, so a dialog closed any way but Confirmar reads as cancelled; entry
// texts from an earlier opening are forgotten.
void TFOtica::start(SessionState &session, Connection &connection, const QVariantMap &fields, const QVariant &company)
{
    mSession = &session;
    mConnection = &connection;
    mCompany = company;
    OpticsResult = 2;
    mEntry.clear();
    mOrder = OpticsCalc::fromFields(fields);
    OpticsDoctor = mOrder.doctor;
    priceAll();
    showOrder();
}

void TFOtica::priceAll()
{
    // The reads below, in the order they run, each with the values it will
    // bind: none of them changes a code or the doctor's keys.
    mComing.clear();
    // Queues the lookups in the exact order the calls below make them, with the same skips: a
    // product or a service only with a code, the doctor only with both CRM and state.
    for (const QString *code : {&mOrder.frameCode, &mOrder.rightLensCode, &mOrder.leftLensCode})
        if (!code->isEmpty())
            mComing.append({&kOticaProductSql, productParams(*code)});
    for (const QString *code : {&mOrder.treatmentCode, &mOrder.colouringCode})
        if (!code->isEmpty())
            mComing.append({&kOticaServiceSql, serviceParams(*code)});
    if (!mOrder.crm.isEmpty() && !mOrder.crmUf.isEmpty())
        mComing.append({&kOticaDoctorSql, doctorParams()});
    // Clears the queue on every exit, a thrown lookup included, so later single lookups do not
    // read ahead.
    const auto done = qScopeGuard([this] { mComing.clear(); });
    priceFrame();
    priceLens(true);
    priceLens(false);
    priceService(true);
    priceService(false);
    findDoctor();
}

SqlParams TFOtica::productParams(const QString &code) const
{
    return {{QStringLiteral("PRODUTO"), code}, {QStringLiteral("EMPRESA"), mCompany}};
}

SqlParams TFOtica::serviceParams(const QString &code)
{
    return {{QStringLiteral("SERVICO"), code}};
}

SqlParams TFOtica::doctorParams() const
{
    return {{QStringLiteral("CRM"), mOrder.crm}, {QStringLiteral("UF"), mOrder.crmUf}};
}

std::optional<QVariantList> TFOtica::lookup(const QString &sql, const SqlParams &params)
{
    // When this read is the queue's head (the same SQL constant by address, the same parameters)
    // the head is dropped; any other read discards the queue. Example: frame and left-lens codes
    // only: the queue holds both; the frame read drops its head and asks ahead for the left lens;
    // the lens read empties the queue and asks nothing more.
    std::unique_ptr<Cursor> cursor = mConnection->query(sql, params);
    // A server works on the opening's next read while this one's row is
    // taken in and shown.
    if (!mComing.isEmpty() && mComing.first().sql == &sql && mComing.first().params.items() == params.items())
        mComing.removeFirst();
    else
        mComing.clear();
    if (!mComing.isEmpty())
        mConnection->queryAhead(*mComing.first().sql, mComing.first().params);
    // Codes are keys: the first row is the answer.
    if (!cursor->next())
        return std::nullopt;
    // Only the first row is read, its columns returned in the query's order.
    QVariantList row;
    row.reserve(cursor->columnCount());
    for (int i = 0; i < cursor->columnCount(); ++i)
        row << cursor->value(i);
    return row;
}

// With no row the description is cleared and nullopt means unpriced; otherwise the description,
// then the maximum price, the standard discount and the promotional price are passed in that
// order.
std::optional<OpticsProductPrice> TFOtica::productPrice(const QString &code, QString &description)
{
    const std::optional<QVariantList> row = lookup(kOticaProductSql, productParams(code));
    if (!row) {
        description.clear();
        return std::nullopt;
    }
    description = row->at(0).toString();
    return OpticsProductPrice{oticaDecimal(row->at(2)), oticaDecimal(row->at(1)), oticaDecimal(row->at(3))};
}

void TFOtica::priceFrame()
{
    QString description;
    // An empty frame code zeroes the quantity and clears the triad's prices before
    // OpticsCalc::clearFrameWhenEmpty runs on the whole order.
    if (mOrder.frameCode.isEmpty()) {
        mOrder.frameQuantity = Decimal();
        OpticsCalc::priceProduct(mOrder.frame, std::nullopt);
        OpticsCalc::clearFrameWhenEmpty(mOrder);
    } else {
        OpticsCalc::priceProduct(mOrder.frame, productPrice(mOrder.frameCode, description));
    }
    // The description stays empty for an empty or unknown code.
    ArmacaoDescricao->setText(description);
}

void TFOtica::priceLens(bool right)
{
    const QString &code = right ? mOrder.rightLensCode : mOrder.leftLensCode;
    OpticsTriad &triad = right ? mOrder.rightLens : mOrder.leftLens;
    QString description;
    if (code.isEmpty()) {
        (right ? mOrder.rightLensQuantity : mOrder.leftLensQuantity) = Decimal();
        OpticsCalc::priceProduct(triad, std::nullopt);
        // Erasing a lens code also clears that eye's prescription.
        OpticsCalc::clearEye(right ? mOrder.right : mOrder.left);
        OpticsCalc::clearFrameWhenEmpty(mOrder);
    } else {
        OpticsCalc::priceProduct(triad, productPrice(code, description));
    }
    (right ? LenteDireitaDescricao : LenteEsquerdaDescricao)->setText(description);
}

void TFOtica::priceService(bool treatment)
{
    const QString &code = treatment ? mOrder.treatmentCode : mOrder.colouringCode;
    QString description;
    std::optional<Decimal> price;
    // An empty or unknown code leaves price empty, which OpticsCalc::priceService receives as
    // nullopt.
    if (!code.isEmpty()) {
        if (const std::optional<QVariantList> row = lookup(kOticaServiceSql, serviceParams(code))) {
            description = row->at(0).toString();
            price = oticaDecimal(row->at(1));
        }
    }
    OpticsCalc::priceService(treatment ? mOrder.treatment : mOrder.colouring, price);
    (treatment ? TratamentoDescricao : ColoracaoDescricao)->setText(description);
}

void TFOtica::findDoctor()
{
    // The doctor is reset first, so a CRM with no match, or a missing CRM or state, leaves 0 and
    // an empty name.
    OpticsDoctor = 0;
    QString name;
    if (!mOrder.crm.isEmpty() && !mOrder.crmUf.isEmpty()) {
        if (const std::optional<QVariantList> row = lookup(kOticaDoctorSql, doctorParams())) {
            OpticsDoctor = row->at(0).toLongLong();
            name = row->at(1).toString();
        }
    }
    mOrder.doctor = OpticsDoctor;
    NomeMedico->setText(name);
}

void TFOtica::pickCode(QLineEdit *code, const QString &table, const std::function<void()> &price)
{
    const QString key = TFConsulta::pick(*mSession, table, LookupCondition{}, false, this);
    // An empty key means the finder was closed without a choice.
    if (key.isEmpty())
        return;
    // setText runs no leaving action, so the code is read, priced and shown here; reading all
    // editors first keeps figures typed but not yet left.
    code->setText(key);
    readEditors();
    price();
    showOrder();
}

void TFOtica::pickProduct(QLineEdit *code)
{
    pickCode(code, QStringLiteral("PRODUTOS"), [this, code] {
        if (code == ArmacaoCodigo)
            priceFrame();
        else
            priceLens(code == LenteDireitaCodigo);
    });
}

void TFOtica::pickService(QLineEdit *code)
{
    pickCode(code, QStringLiteral("SERVICOS_VENDA"), [this, code] { priceService(code == TratamentoCodigo); });
}

void TFOtica::pickDoctor()
{
    const QString key = TFConsulta::pick(*mSession, QStringLiteral("MEDICOS"), LookupCondition{}, false, this);
    if (key.isEmpty())
        return;
    // The finder returns the doctor's entity; its CRM and state are read and then resolved through
    // findDoctor like typed ones.
    const RowSet rows = mConnection->select(
        QStringLiteral("SELECT CRM, CRM_ESTADO FROM MEDICOS WHERE ENTIDADE = :ENTIDADE"), {{QStringLiteral("ENTIDADE"), key}});
    if (rows.isEmpty())
        return;
    readEditors();
    mOrder.crm = rows.value(0, 0).toString().trimmed();
    mOrder.crmUf = rows.value(0, 1).toString().trimmed();
    findDoctor();
    showOrder();
    CRM->setFocus();
}

void TFOtica::ConfirmarClick()
{
    readEditors();
    // The doctor is resolved from the CRM and state as they stand, even when neither field was
    // left after typing.
    findDoctor();
    // The question is answered before any check: "Não" goes back to the
    // order as it was typed.
    if (OpticsCalc::needsCrmQuestion(mOrder)
        && TFConfirme::ask(QStringLiteral("Foi Confirmado os Dados sem CRM... Tem Certeza que Esta Correto ?"), this)
               != QMessageBox::Yes)
        return;
    // A non-empty refusal stops confirmation as a UserError and the dialog stays open.
    const QString refused = OpticsCalc::refusal(mOrder);
    if (!refused.isEmpty())
        throw UserError(refused);
    OpticsCalc::confirm(mOrder);
    // The order is shown again after confirm, before accept.
    showOrder();
    OpticsResult = 1;
    accept();
}

void TFOtica::CancelarClick()
{
    // The editors are not read; mOrder keeps what the last field left and the last pick wrote.
    OpticsResult = 2;
    reject();
}

QVariantMap TFOtica::fields() const
{
    // Converts mOrder as it stands, whatever OpticsResult is.
    return OpticsCalc::toFields(mOrder);
}
