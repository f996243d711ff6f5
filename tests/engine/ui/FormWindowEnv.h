// A sample session for tests of the form window: errors the window reports
// are collected instead of shown, and forms open offscreen at a fixed size.
#pragma once

#include "SampleSession.h"
#include "ShownFormWindow.h"

#include "dialogs/ErrorReporter.h"
#include "engine/ui/ControlProperties.h"
#include "engine/ui/TFExecute.h"

#include <QTest>

#include <memory>

struct FormWindowEnv : SampleSession
{
    QStringList reported;

    explicit FormWindowEnv(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
    }

    std::unique_ptr<TFExecute> open(const QString &form = QStringLiteral("PEDIDOS"))
    {
        OpenRequest o;
        o.currentObjectCode = form;
        std::unique_ptr<TFExecute> w(TFExecute::create(session, o));
        w->resize(900, 700);
        w->show();
        return w;
    }

    // Opened as above and made the active window, for tests that type keys.
    std::unique_ptr<TFExecute> openActive(const QString &form = QStringLiteral("PEDIDOS"))
    {
        return shownActive(open(form));
    }
};

// The value a control shows under a facade name ("Hint", "Font.Style",
// "Columns[0].Width"), compared with the value written in a test's table.
inline void compareFacadeValue(const QWidget *control, const QString &property, const QVariant &expected)
{
    QVERIFY2(control, qPrintable(property));
    const std::optional<QVariant> actual = ControlProperties::get(control, property);
    QVERIFY2(actual, qPrintable(property));
    if (expected.typeId() == QMetaType::QStringList)
        QCOMPARE(actual->toStringList(), expected.toStringList());
    else if (expected.typeId() == QMetaType::Int)
        QCOMPARE(actual->toLongLong(), expected.toLongLong());
    else
        QCOMPARE(*actual, expected);
}
