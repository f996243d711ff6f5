// The shared dialogs: flyer arithmetic and its fields, the progressive
// discount grid, the printer list, the task dialog, the webcam's states and
// the text windows, driven through their widgets.

#include "dialogs/CurrencyEdit.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/FlyerPrices.h"
#include "dialogs/TFAguarde.h"
#include "dialogs/TFAlerta.h"
#include "dialogs/TFErro.h"
#include "dialogs/TFErros_Copia.h"
#include "dialogs/TFFamilias_Produtos_Encartes.h"
#include "dialogs/TFFamilias_Produtos_Progressivo.h"
#include "dialogs/TFImpressoras.h"
#include "dialogs/TFMensagem.h"
#include "dialogs/TFTarefa.h"
#include "app/ui/webcam/TFmWebCam.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QTableView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

namespace {

// Dereferences the parse result without checking it, so each literal passed here must be a plain
// number with a dot separator, such as "7.50" or "-5".
Decimal dec(const char *text)
{
    return *Decimal::parsePlain(QString::fromLatin1(text));
}

// Printer provider whose list is whatever `names` holds when asked, so a test can change the list
// between two showings of the dialog.
class FakePrinters : public PrinterListProvider
{
public:
    QStringList names;
    QStringList printers() const override { return names; }
};

// Shows the window and waits until it is the active window, because the focus checks and simulated
// key presses below only reach a widget of an active window.
void activate(QWidget &w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void flyerArithmetic_data();
    void flyerArithmetic();
    void flyerFields();
    void flyerConfirmRefuses_data();
    void flyerConfirmRefuses();
    void progressiveDiscounts();
    void printersRefilledAtEveryShow();
    void taskResult();
    void webcamStates_data();
    void webcamStates();
    void webcamWithoutCamera();
    void textWindows();

private:
    QStringList mErrors;
};

void TestDialogs::init()
{
    mErrors.clear();
    // Sends every UserError message into mErrors, so refusals are counted and compared without a
    // message box opening. Each test starts with an empty list.
    ErrorReporter::setHandler([this](const UserError &e) { mErrors << e.message(); });
}

void TestDialogs::cleanup()
{
    // Drops the handler so no later code calls a lambda that holds this test object.
    ErrorReporter::setHandler({});
}

// Each row sets the three prices, the field being left, and the value remembered at entry. It then
// gives the prices expected afterwards and the message expected, with an empty string meaning no
// refusal.
void TestDialogs::flyerArithmetic_data()
{
    QTest::addColumn<QString>("leave");
    QTest::addColumn<Decimal>("de");
    QTest::addColumn<Decimal>("por");
    QTest::addColumn<Decimal>("percent");
    QTest::addColumn<Decimal>("remembered");
    QTest::addColumn<Decimal>("expectedPor");
    QTest::addColumn<Decimal>("expectedPercent");
    QTest::addColumn<QString>("error");
    // Percent 0, so it is derived from the prices: (10.00 - 7.50) / 10.00 × 100 = 25.00, and por
    // stays as typed.
    QTest::newRow("de: percent from both prices")
        << "de" << dec("10.00") << dec("7.50") << dec("0") << dec("0") << dec("7.50") << dec("25.00") << QString();
    // A non-zero percent wins on leaving "de": por becomes 10.00 × (1 - 10/100) = 9.00.
    QTest::newRow("de: price from the percent")
        << "de" << dec("10.00") << dec("7.50") << dec("10") << dec("0") << dec("9.00") << dec("10") << QString();
    // With neither por nor percent given, por takes the whole de price, 10.00.
    QTest::newRow("de: no por yet") << "de" << dec("10.00") << dec("0") << dec("0") << dec("0") << dec("10.00")
                                    << dec("0") << QString();
    // Percent 10 differs from the remembered 25, so por is recomputed to 9.00.
    QTest::newRow("percent changed") << "percent" << dec("10.00") << dec("7.50") << dec("10") << dec("25")
                                     << dec("9.00") << dec("10") << QString();
    // Percent equals the remembered 25, so por keeps 7.00 instead of being recomputed to 7.50.
    QTest::newRow("percent unchanged") << "percent" << dec("10.00") << dec("7.00") << dec("25") << dec("25")
                                       << dec("7.00") << dec("25") << QString();
    // A refused por leaves all three values as they were.
    QTest::newRow("por above de") << "por" << dec("10.00") << dec("12.00") << dec("25") << dec("7.50")
                                  << dec("12.00") << dec("25") << FlyerPrices::porAboveDeMessage();
    // Por 8.00 changed from the remembered 7.50: percent becomes (10 - 8) / 10 × 100 = 20.00.
    QTest::newRow("por changed") << "por" << dec("10.00") << dec("8.00") << dec("25") << dec("7.50")
                                 << dec("8.00") << dec("20.00") << QString();
    // With de at zero nothing is derived, so no division by zero happens and percent keeps 15.
    QTest::newRow("de zero: nothing") << "por" << dec("0") << dec("0") << dec("15") << dec("3")
                                      << dec("0") << dec("15") << QString();
    // (3 - 2) / 3 × 100 = 33.333… is kept to two places as 33.33.
    QTest::newRow("percent 1/3 rounds") << "por" << dec("3.00") << dec("2.00") << dec("0") << dec("0")
                                        << dec("2.00") << dec("33.33") << QString();
    // Ties go to the even cent: 0.125 -> 0.12 and 0.175 -> 0.18 (double
    // arithmetic gives 0.17 for the second).
    QTest::newRow("tie down to even") << "percent" << dec("0.25") << dec("0.25") << dec("50") << dec("0")
                                      << dec("0.13") << dec("50") << QString();
    QTest::newRow("tie up to even") << "percent" << dec("0.35") << dec("0.35") << dec("50") << dec("0")
                                    << dec("0.17") << dec("50") << QString();
    // Percent is refused outside 0..100 in both directions (this row and the next), and por is not
    // touched.
    QTest::newRow("percent above 100") << "percent" << dec("10.00") << dec("9.00") << dec("100.01") << dec("10")
                                       << dec("9.00") << dec("100.01")
                                       << QStringLiteral("O %-Desconto deve estar entre 0 e 100...");
    QTest::newRow("negative percent") << "percent" << dec("10.00") << dec("9.00") << dec("-5") << dec("10")
                                      << dec("9.00") << dec("-5")
                                      << QStringLiteral("O %-Desconto deve estar entre 0 e 100...");
    // Leaving "Preço de" never computes from a refused value.
    QTest::newRow("de: refused percent still typed")
        << "de" << dec("10.00") << dec("0") << dec("150") << dec("0") << dec("0") << dec("150")
        << QStringLiteral("O %-Desconto deve estar entre 0 e 100...");
    // Leaving "de" also refuses a de lowered below the current por.
    QTest::newRow("de: lowered below por") << "de" << dec("10.00") << dec("12.00") << dec("0") << dec("0")
                                            << dec("12.00") << dec("0") << FlyerPrices::porAboveDeMessage();
    QTest::newRow("negative por") << "por" << dec("10.00") << dec("-1.00") << dec("0") << dec("0") << dec("-1.00")
                                  << dec("0") << QStringLiteral("Valor Por não pode ser negativo");
    // The upper bound 100 itself is accepted and gives a por of 0.00.
    QTest::newRow("percent 100") << "percent" << dec("10.00") << dec("9.00") << dec("100") << dec("10")
                                 << dec("0.00") << dec("100") << QString();
}

void TestDialogs::flyerArithmetic()
{
    QFETCH(QString, leave);
    QFETCH(Decimal, de);
    QFETCH(Decimal, por);
    QFETCH(Decimal, percent);
    QFETCH(Decimal, remembered);
    QFETCH(Decimal, expectedPor);
    QFETCH(Decimal, expectedPercent);
    QFETCH(QString, error);
    // Each leave method works on this struct in place and reports a refusal by throwing UserError,
    // which is caught into `raised`.
    FlyerPrices p{de, por, percent};
    QString raised;
    try {
        if (leave == QLatin1String("de"))
            p.leaveDe();
        else if (leave == QLatin1String("por"))
            p.leavePor(remembered);
        else
            p.leavePercent(remembered);
    } catch (const UserError &e) {
        raised = e.message();
    }
    QCOMPARE(raised, error);
    QCOMPARE(p.de, de);
    // Compared as text so the scale counts as well: "9.00" must not come out as "9".
    QCOMPARE(p.por.toString(), expectedPor.toString());
    QCOMPARE(p.percent, expectedPercent);
}

void TestDialogs::flyerFields()
{
    // CurrencyEdit1, 2 and 3 hold the de price, the por price and the percent. The widgets show
    // values with a comma as the decimal separator.
    TFFamilias_Produtos_Encartes d;
    d.CurrencyEdit2->setValue(dec("7.50"));
    activate(d);
    // The dialog opens with the focus on the de price.
    QCOMPARE(QApplication::focusWidget(), d.CurrencyEdit1);
    d.CurrencyEdit1->selectAll();
    // selectAll makes the typed text replace the old value. Tab then leaves the field, which runs
    // the arithmetic: with por 7,50 the percent becomes 25,00.
    QTest::keyClicks(d.CurrencyEdit1, QStringLiteral("10,00"));
    QTest::keyClick(d.CurrencyEdit1, Qt::Key_Tab);
    QCOMPARE(d.CurrencyEdit3->text(), QStringLiteral("25,00"));

    d.CurrencyEdit3->setFocus();
    d.CurrencyEdit3->selectAll();
    QTest::keyClicks(d.CurrencyEdit3, QStringLiteral("10"));
    QTest::keyClick(d.CurrencyEdit3, Qt::Key_Tab);
    // Leaving the percent with 10 recomputes por: 10,00 × 0,90 = 9,00.
    QCOMPARE(d.CurrencyEdit2->text(), QStringLiteral("9,00"));

    d.CurrencyEdit2->setFocus();
    d.CurrencyEdit2->selectAll();
    QTest::keyClicks(d.CurrencyEdit2, QStringLiteral("12,00"));
    QTest::keyClick(d.CurrencyEdit2, Qt::Key_Tab);
    // QTRY polls because the refusal and the return of the focus may come after the Tab, through
    // the event loop.
    QTRY_COMPARE(mErrors, QStringList{QStringLiteral("Valor Por não por ser superior ao Valor De")});
    QTRY_COMPARE(QApplication::focusWidget(), d.CurrencyEdit2);
    // After the refusal the percent still shows the earlier 10,00.
    QCOMPARE(d.CurrencyEdit3->text(), QStringLiteral("10,00"));

    // Leaving the second date goes to "Confirmar".
    d.CurrencyEdit2->setValue(dec("9.00"));
    d.DateEdit2->setFocus();
    // Tab walks the date's day, month and year before it leaves the field.
    d.DateEdit2->setCurrentSection(QDateTimeEdit::YearSection);
    QTest::keyClick(d.DateEdit2, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), d.btnConfirmar);
    d.btnConfirmar->click();
    QVERIFY(d.FlyerConfirmed);
}

void TestDialogs::flyerConfirmRefuses_data()
{
    QTest::addColumn<QString>("de");
    QTest::addColumn<QString>("por");
    QTest::addColumn<QString>("percent");
    // The index matches the edits array in the test, where slot 0 is null, so 0 means nothing is
    // typed.
    QTest::addColumn<int>("typedInto"); // 1, 2, 3: the CurrencyEdit typed into last, 0: none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error"); // empty: confirmed
    QTest::addColumn<int>("focus");     // the CurrencyEdit given back the focus
    QTest::addColumn<QString>("porShown");
    const QString above = QStringLiteral("Valor Por não por ser superior ao Valor De");
    const QString percent = QStringLiteral("O %-Desconto deve estar entre 0 e 100...");
    QTest::newRow("por above de") << "10.00" << "12.00" << "0" << 0 << "" << above << 2 << "12,00";
    QTest::newRow("percent above 100") << "10.00" << "9.00" << "150" << 0 << "" << percent << 3 << "9,00";
    QTest::newRow("negative percent") << "10.00" << "9.00" << "-5" << 0 << "" << percent << 3 << "9,00";
    QTest::newRow("negative por") << "10.00" << "-1.00" << "0" << 0 << "" << "Valor Por não pode ser negativo" << 2
                                  << "-1,00";
    QTest::newRow("por typed above de, then Confirmar") << "10.00" << "7.50" << "25" << 2 << "12,00" << above << 2
                                                       << "12,00";
    QTest::newRow("percent typed above 100, then Confirmar")
        << "10.00" << "9.00" << "10" << 3 << "150" << percent << 3 << "9,00";
    QTest::newRow("de typed with a refused percent") << "0" << "0" << "150" << 1 << "10,00" << percent << 3 << "0,00";
    QTest::newRow("valid") << "10.00" << "9.00" << "10" << 0 << "" << "" << 0 << "9,00";
}

void TestDialogs::flyerConfirmRefuses()
{
    QFETCH(QString, de);
    QFETCH(QString, por);
    QFETCH(QString, percent);
    QFETCH(int, typedInto);
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QFETCH(int, focus);
    QFETCH(QString, porShown);
    TFFamilias_Produtos_Encartes d;
    // Slot 0 is null so that the numbers 1 to 3 in the rows select the edits directly. The focus
    // column is only read on refusing rows, which never use 0.
    CurrencyEdit *edits[] = {nullptr, d.CurrencyEdit1, d.CurrencyEdit2, d.CurrencyEdit3};
    d.CurrencyEdit1->setValue(*Decimal::parsePlain(de));
    d.CurrencyEdit2->setValue(*Decimal::parsePlain(por));
    d.CurrencyEdit3->setValue(*Decimal::parsePlain(percent));
    activate(d);
    if (typedInto) {
        edits[typedInto]->setFocus();
        edits[typedInto]->selectAll();
        // No Tab follows the typing, so the click on Confirmar itself has to check the text still
        // pending in the field.
        QTest::keyClicks(edits[typedInto], typed);
    }
    // A real mouse click moves the focus, so the field being left and Confirmar both react to one
    // action.
    QTest::mouseClick(d.btnConfirmar, Qt::LeftButton);
    if (error.isEmpty()) {
        QVERIFY(d.FlyerConfirmed);
        QVERIFY(!d.isVisible());
        QCOMPARE(mErrors, QStringList());
        return;
    }
    QTRY_COMPARE(mErrors, QStringList{error});
    QTRY_COMPARE(QApplication::focusWidget(), edits[focus]);
    // The short wait lets any second refusal arrive, for example from the focus leaving the field
    // again. The size check then proves that only one message was reported.
    QTest::qWait(20);
    QCOMPARE(mErrors.size(), 1);
    QVERIFY(!d.FlyerConfirmed);
    QVERIFY(d.isVisible());
    // In the "de typed with a refused percent" row por stays 0,00, because no value is derived
    // from a refused percent.
    QCOMPARE(d.CurrencyEdit2->text(), porShown);
}

void TestDialogs::progressiveDiscounts()
{
    TFFamilias_Produtos_Progressivo d;
    activate(d);
    // The grid gets the focus when the dialog opens.
    QCOMPARE(QApplication::focusWidget(), d.DBGrid1);
    // Row 0 holds quantity 10 and discount 5. The next insert therefore creates row 1.
    d.appendRow(dec("10"), dec("5"));
    d.actInsert->trigger();
    d.Table->setData(d.Table->index(1, 0), QStringLiteral("20"));
    d.Table->setData(d.Table->index(1, 1), QStringLiteral("120,00"));
    // Posting 120,00 is refused with the percent range message. Cancel then discards the inserted
    // row, leaving only row 0.
    d.actPost->trigger();
    QCOMPARE(mErrors, QStringList{QStringLiteral("O %-Desconto deve estar entre 0 e 100...")});
    d.actCancel->trigger();
    QCOMPARE(d.Table->rowCount(), 1);

    d.actInsert->trigger();
    d.Table->setData(d.Table->index(1, 0), QStringLiteral("20"));
    // A discount typed with a comma, "7,5", is read back below as the Decimal 7.5.
    d.Table->setData(d.Table->index(1, 1), QStringLiteral("7,5"));
    d.actPost->trigger();
    d.DBGrid1->setCurrentIndex(d.Table->index(0, 1));
    d.actEdit->trigger();
    d.Table->setData(d.Table->index(0, 1), QStringLiteral("99"));
    // Cancelling an edit puts back the posted value, shown as "5,00".
    d.actCancel->trigger();
    QCOMPARE(d.Table->index(0, 1).data().toString(), QStringLiteral("5,00"));

    // Confirming accepts both rows and hides the dialog, which is why it is shown again further
    // down.
    d.btnConfirmar->click();
    QVERIFY(d.DiscountConfirmed);
    const auto rows = d.rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(1).quantidade, dec("20"));
    QCOMPARE(rows.at(1).desconto, dec("7.5"));

    mErrors.clear();
    // Written straight into the model, without an edit action, so the check runs only when
    // Confirmar is clicked.
    d.Table->setData(d.Table->index(0, 1), QStringLiteral("-1"));
    d.show();
    d.btnConfirmar->click();
    QVERIFY(!d.DiscountConfirmed);
    QCOMPARE(mErrors.size(), 1);
    // Delete removes the current row, row 0, which was chosen earlier through setCurrentIndex.
    d.actDelete->trigger();
    QCOMPARE(d.Table->rowCount(), 1);
}

void TestDialogs::printersRefilledAtEveryShow()
{
    auto printers = std::make_shared<FakePrinters>();
    printers->names = {QStringLiteral("Balcão"), QStringLiteral("Caixa")};
    TFImpressoras d;
    d.setProvider(printers);
    // A zero-delay timer runs only once exec() has started its own event loop. That is where the
    // modal dialog can be driven.
    QTimer::singleShot(0, [&d] {
        d.lstImpressoras->setCurrentRow(1);
        // Return on the selected row accepts the dialog with "Caixa", the name at index 1.
        QTest::keyClick(d.lstImpressoras, Qt::Key_Return);
    });
    d.exec();
    QVERIFY(d.PrinterChosen);
    QCOMPARE(d.selectedPrinter(), QStringLiteral("Caixa"));

    // The provider now lists three names. The next showing must read them again and start with no
    // printer chosen.
    printers->names << QStringLiteral("Etiquetas");
    int listed = 0;
    bool chosenAtShow = true;
    QTimer::singleShot(0, [&] {
        listed = d.lstImpressoras->count();
        chosenAtShow = d.PrinterChosen;
        // Closing with reject must leave PrinterChosen false.
        d.reject();
    });
    d.exec();
    QCOMPARE(listed, 3);
    QVERIFY(!chosenAtShow);
    QVERIFY(!d.PrinterChosen);
}

void TestDialogs::taskResult()
{
    TFTarefa d;
    QWidget *focused = nullptr;
    // Records where the focus is once the dialog is running, then confirms it.
    QTimer::singleShot(0, [&d, &focused] {
        focused = d.focusWidget();
        d.btnConfirmar->click();
    });
    d.exec();
    QCOMPARE(focused, d.Edit1);
    // Confirmar sets the result to 1 and Cancelar sets it to 2. The same dialog object is run
    // twice.
    QCOMPARE(d.TaskDialogResult, 1);
    QTimer::singleShot(0, [&d] { d.btnCancelar->click(); });
    d.exec();
    QCOMPARE(d.TaskDialogResult, 2);
}

void TestDialogs::webcamStates_data()
{
    // The state goes through an int column and is cast back in the test.
    QTest::addColumn<int>("state");
    QTest::addColumn<QList<bool>>("enabled");
    // Ativar, Capturar, Desativar, Sair, Armazenar
    QTest::newRow("off") << int(WebCamButtons::State::Off) << QList<bool>{true, false, false, true, false};
    QTest::newRow("on") << int(WebCamButtons::State::On) << QList<bool>{false, true, true, true, false};
    QTest::newRow("captured") << int(WebCamButtons::State::Captured) << QList<bool>{false, true, true, true, true};
}

void TestDialogs::webcamStates()
{
    QFETCH(int, state);
    QFETCH(QList<bool>, enabled);
    const WebCamButtons b = WebCamButtons::forState(WebCamButtons::State(state));
    // The flags are read in the order of the comment in the data function, so the rows line up
    // with it.
    QCOMPARE((QList<bool>{b.ativar, b.capturar, b.desativar, b.sair, b.armazenar}), enabled);
}

void TestDialogs::webcamWithoutCamera()
{
    TFmWebCam d;
    d.show();
    // Whether a camera exists depends on the machine, so the test only checks that the dialog
    // agrees with the static probe. The hidden buttons are checked only when there is no camera.
    QCOMPARE(d.hasCamera(), TFmWebCam::cameraAvailable());
    if (!d.hasCamera()) {
        QVERIFY(!d.btnCapturar->isVisible());
        QVERIFY(!d.btnAtivar->isVisible());
    }
    QVERIFY(!d.btnArmazenar->isEnabled());

    // A frame the camera answered: the 3x4 photo is cut and kept.
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(Qt::blue);
    frame.setPixel(100, 55, qRgb(255, 0, 0));
    d.takeFrame(frame);
    QCOMPARE(d.state(), WebCamButtons::State::Captured);
    QCOMPARE(d.photo().size(), QSize(121, 145));
    QCOMPARE(d.photo().pixel(0, 0), qRgb(255, 0, 0));
    QVERIFY(d.btnArmazenar->isEnabled());
    d.btnArmazenar->click();
    // Armazenar keeps the cut photo and closes the window.
    QCOMPARE(d.storedPhoto(), d.photo());
    QVERIFY(!d.isVisible());

    // A 50×50 frame is too small for a 121×145 cut, so the capture-failed message is reported.
    d.takeFrame(QImage(50, 50, QImage::Format_RGB32));
    QCOMPARE(mErrors, QStringList{TFmWebCam::captureFailedMessage()});
}

void TestDialogs::textWindows()
{
    TFAlerta alerta;
    QCOMPARE(alerta.Memo2->toPlainText(), QStringLiteral("PRESSIONE A TECLA <ESC> PARA RETORNAR..."));
    QVERIFY(alerta.windowFlags() & Qt::WindowStaysOnTopHint);
    TFMensagem mensagem;
    QWidget *focused = nullptr;
    // showMessage runs until the window closes, so the zero-delay timer presses Escape from inside
    // its loop, after recording the focus.
    QTimer::singleShot(0, [&mensagem, &focused] {
        focused = mensagem.focusWidget();
        QTest::keyClick(mensagem.Memo1, Qt::Key_Escape);
    });
    mensagem.showMessage(QStringLiteral("Registro gravado..."));
    QCOMPARE(focused, mensagem.Memo1);
    QVERIFY(!mensagem.isVisible());
    QCOMPARE(mensagem.text(), QStringLiteral("Registro gravado..."));
    QVERIFY(mensagem.Memo1->isReadOnly());

    TFErro erro;
    // The error window is also closed from inside its own loop, with its Sair button.
    QTimer::singleShot(0, [&erro] { erro.btnSair->click(); });
    erro.showMessage(QStringLiteral("Acesso Restrito..."));
    QCOMPARE(erro.windowTitle(), QStringLiteral("Mensagem de Erro"));
    QCOMPARE(erro.text(), QStringLiteral("Acesso Restrito..."));

    TFErros_Copia copia;
    QVERIFY(copia.Memo1->isReadOnly() && copia.Memo2->isReadOnly());

    TFAguarde aguarde;
    aguarde.show();
    // The wait window is not modal, and setProgress replaces its default label text.
    QVERIFY(!aguarde.isModal());
    QCOMPARE(aguarde.Label2->text(), QStringLiteral("Processamento em Andamento"));
    aguarde.setProgress(QStringLiteral("Importando registro 10 de 200"));
    QCOMPARE(aguarde.Label2->text(), QStringLiteral("Importando registro 10 de 200"));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
