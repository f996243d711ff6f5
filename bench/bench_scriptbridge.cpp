// Measures the form script over real widgets: compiling and running a
// 500-line script that attaches 50 handlers to 50 edits through the
// window's object bridge, and one handler reading a stored property
// ("Left") of an edit 10,000 times through the property facade, beside the
// same 10,000 reads through the facade from C++ and straight from the
// widget (the floors). Offscreen; no Qt script engine is installed here to
// stand beside it.
//
// Usage: bench_scriptbridge [--rounds N]

#include "engine/script/FormScript.h"
#include "engine/ui/ControlProperties.h"
#include "engine/ui/ScriptObjects.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

// Thread CPU time in milliseconds, read from CLOCK_THREAD_CPUTIME_ID. Each figure pairs it with
// the wall clock, so the gap between the two is time this thread was not running.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Takes the samples by value, so sorting leaves the caller's vector untouched. For an even count
// it returns the upper middle: 200 rounds give element 100 of the sorted copy. It needs at least
// one sample.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Three globals and 50 handlers of seven lines each make 353 lines. Reader adds 6, "begin" 1 and
// the 51 bindings 51, for 411. Padding fills the list to 499, and "end." makes 500.
QStringList scriptLines()
{
    QStringList lines;
    lines << "var Count: Integer;" << "    Total: Double;" << "    Names: String;";
    for (int i = 1; i <= 50; ++i) {
        lines << QStringLiteral("procedure Edit%1Exit(Sender: TObject);").arg(i) << "var s: String;"
              << "begin"
              << "  s := Trim(Sender.Text);"
              << QStringLiteral("  if Length(s) > %1 then Count := Count + 1 else Total := Total + %1 / 2;").arg(i)
              << "  Names := Copy(Names + UpperCase(s), 1, 40);"
              << "  Sender.Color := clInfoBk;"
              << "end;";
    }
    // Sender is the object C++ passes in, so each loop pass is one property read through the
    // bridge. Count receives the sum so the reads have a visible result.
    lines << "procedure Reader(Sender: TObject);" << "var i, n: Integer;" << "begin"
          << "  for i := 1 to 10000 do n := n + Sender.Left;" << "  Count := n;" << "end;";
    lines << "begin";
    for (int i = 1; i <= 50; ++i)
        lines << QStringLiteral("  Edit%1.OnExit := Edit%1Exit;").arg(i);
    lines << "  Edit1.OnClick := Reader;";
    // Filler statements only bring the main block up to the advertised 500 lines. Changing the
    // handler count changes how many are added.
    while (lines.size() < 499)
        lines << "  Count := Count + 1;";
    lines << "end.";
    return lines;
}

}  // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, because the platform plugin is chosen at
    // construction. The widgets then exist without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 200;
    const QStringList args = app.arguments();
    // The i + 1 bound makes a trailing "--rounds" with no value be ignored. A value that is not a
    // number gives 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = args[++i].toInt();
    }
    QTextStream out(stdout);

    // The widgets exist before any clock starts.
    const QStringList lines = scriptLines();
    // The window parents every edit, so they are destroyed with it when main returns.
    QWidget window;
    std::vector<QLineEdit *> edits;
    for (int i = 1; i <= 50; ++i) {
        // The object name must match the EditN identifiers the script binds to, because addObject
        // registers each edit under its objectName.
        auto *e = new QLineEdit(QStringLiteral(" texto %1 ").arg(i), &window);
        e->setObjectName(QStringLiteral("Edit%1").arg(i));
        // The left edge is 10 for every edit. Reader, the facade loop and the direct loop all read
        // Edit1's left.
        e->setGeometry(10, 10 + i * 23, 120, 21);
        edits.push_back(e);
    }

    // One sample vector per figure, wall and thread CPU. Each holds one entry per round.
    std::vector<double> compileRun, handler, facade, direct, compileRunCpu, handlerCpu, facadeCpu, directCpu;
    // Sums the facade and direct reads across rounds. Printing it keeps those loops' results in
    // use.
    qint64 checksum = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        double c = cpuMs();
        t.start();
        // A new registry and script each round, so the compile figure includes wrapping every
        // edit. The callback given to the registry runs each function immediately on the calling
        // thread.
        auto registry = std::make_shared<ScriptObjects::Registry>([](const std::function<void()> &f) { f(); });
        FormScript script;
        for (QLineEdit *e : edits)
            script.addObject(e->objectName(), registry->control(e));
        script.addHostProcedure("procedure EditFocus(TableName : String; FieldName : String)");
        script.setLines(lines);
        script.compile();
        script.run();
        compileRun.push_back(double(t.nsecsElapsed()) / 1e6);
        compileRunCpu.push_back(cpuMs() - c);

        // The Sender argument is built outside the clock, so the handler figure is only the call
        // and its 10,000 reads.
        QList<ScriptValue> senderArgs{ScriptValue::fromObject(registry->control(edits[0]))};
        c = cpuMs();
        t.restart();
        script.call(QStringLiteral("Reader"), senderArgs);
        handler.push_back(double(t.nsecsElapsed()) / 1e6);
        handlerCpu.push_back(cpuMs() - c);

        c = cpuMs();
        t.restart();
        qint64 n = 0;
        // The property name is made once, outside the loop, so only lookup and read are timed.
        const QString left = QStringLiteral("LEFT");
        for (int i = 0; i < 10000; ++i)
            n += ControlProperties::get(edits[0], left)->toInt();
        facade.push_back(double(t.nsecsElapsed()) / 1e6);
        facadeCpu.push_back(cpuMs() - c);

        c = cpuMs();
        t.restart();
        for (int i = 0; i < 10000; ++i)
            n += edits[0]->geometry().left();
        direct.push_back(double(t.nsecsElapsed()) / 1e6);
        directCpu.push_back(cpuMs() - c);
        checksum += n;
    }
    // Medians over all rounds, wall first and then thread CPU, in milliseconds.
    out << "rounds: " << rounds << " (checksum " << checksum << ")\n";
    out << "medians, wall / thread CPU:\n";
    out << "compile + run, 500 lines, 50 handlers attached to real edits: " << median(compileRun) << " / "
        << median(compileRunCpu) << " ms\n";
    out << "handler, 10,000 reads of Sender.Left through the bridge: " << median(handler) << " / " << median(handlerCpu)
        << " ms\n";
    out << "C++ through the facade, 10,000 reads of Left: " << median(facade) << " / " << median(facadeCpu) << " ms\n";
    out << "C++ floor, 10,000 reads of geometry().left(): " << median(direct) << " / " << median(directCpu) << " ms\n";
    return 0;
}
