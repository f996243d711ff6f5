// A session over the sample business for the tests that press a business
// window's document buttons: the form and report windows registered in a
// test shell, every message the user would see kept in `reported`, files
// under the installation's root.
#pragma once

#include "ChildWindowShell.h"
#include "SampleSession.h"

#include "dialogs/ErrorReporter.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/TFExecute.h"
#include "runners/report/ui/ReportWindows.h"
#include "runners/report/ui/TFExecute_Relat.h"

struct RecordWindowEnv : SampleSession
{
    QStringList reported;
    std::unique_ptr<ChildWindowShell> shell;

    explicit RecordWindowEnv(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        session.installRoot = inst->root();
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
        shell = std::make_unique<ChildWindowShell>(session, [](WindowFactory &f) {
            registerEngineWindows(f);
            registerReportWindows(f);
        });
    }
    ~RecordWindowEnv()
    {
        shell.reset();
        session.executionLog.flush();
    }

    // The form `code` through the factory, as the menu opens it, moved to
    // its last record (a numbered record view opens empty).
    std::unique_ptr<TFExecute> openForm(const QString &code)
    {
        const OpenRequest r = OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), code);
        std::unique_ptr<TFExecute> w(qobject_cast<TFExecute *>(shell->factory().create(r, *shell)));
        w->resize(900, 700);
        w->show();
        w->SpeedButton7Click();
        return w;
    }

    // The report windows still shown (one that printed or wrote its PDF
    // closed itself).
    QList<TFExecute_Relat *> reportWindows() const
    {
        QList<TFExecute_Relat *> out;
        for (TFExecute_Relat *r : shell->childrenOf<TFExecute_Relat>())
            if (r->isVisible())
                out << r;
        return out;
    }
};
