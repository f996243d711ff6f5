// Measures the form-script interpreter: compiling and running a 500-line
// script that attaches 50 handlers (what a window does at the end of its
// construction), and one handler reading a property 10,000 times through the
// object bridge, beside the same 10,000 reads made directly in C++ (the
// floor any interpreter stands on). No Qt script engine is installed here to
// stand beside it.
//
// Usage: bench_formscript [--rounds N]

#include "../tests/engine/FakeScriptObject.h"

#include "engine/script/FormScript.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

// The machine is shared, so the thread's own CPU time is shown beside the
// wall clock.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 50 handlers of 8 lines, a reader handler, globals and a main block that
// attaches every handler: 500 lines.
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
    lines << "procedure Reader(Sender: TObject);" << "var i, n: Integer;" << "begin"
          << "  for i := 1 to 10000 do n := n + Sender.Tag;" << "  Count := n;" << "end;";
    lines << "begin";
    for (int i = 1; i <= 50; ++i)
        lines << QStringLiteral("  Edit%1.OnExit := Edit%1Exit;").arg(i);
    lines << "  Edit1.OnClick := Reader;";
    while (lines.size() < 499)
        lines << "  Count := Count + 1;";
    lines << "end.";
    return lines;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 200;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = args[++i].toInt();
    }
    QTextStream out(stdout);

    // Everything the host owns is built before any clock starts.
    const QStringList lines = scriptLines();
    std::vector<std::shared_ptr<FakeScriptObject>> edits;
    for (int i = 1; i <= 50; ++i) {
        auto e = std::make_shared<FakeScriptObject>("TDBEdit");
        e->properties = {{"TEXT", ScriptValue::fromString(QStringLiteral(" texto %1 ").arg(i))},
                         {"COLOR", ScriptValue::fromInt(0)}, {"TAG", ScriptValue::fromInt(i)}};
        edits.push_back(e);
    }

    std::vector<double> compileRun, handler, native, compileRunCpu, handlerCpu, nativeCpu;
    qint64 checksum = 0;
    for (int r = 0; r < rounds; ++r) {
        // Interleaved: each round measures all three.
        QElapsedTimer t;
        double c = cpuMs();
        t.start();
        FormScript script;
        for (int i = 0; i < 50; ++i)
            script.addObject(QStringLiteral("Edit%1").arg(i + 1), edits[size_t(i)]);
        script.addHostProcedure("procedure EditFocus(TableName : String; FieldName : String)");
        script.setLines(lines);
        script.compile();
        script.run();
        compileRun.push_back(double(t.nsecsElapsed()) / 1e6);
        compileRunCpu.push_back(cpuMs() - c);

        QList<ScriptValue> senderArgs{ScriptValue::fromObject(edits[0])};
        const auto reader = edits[0]->events.value("ONCLICK");
        c = cpuMs();
        t.restart();
        reader->invoke(senderArgs);
        handler.push_back(double(t.nsecsElapsed()) / 1e6);
        handlerCpu.push_back(cpuMs() - c);

        c = cpuMs();
        t.restart();
        ScriptObject &obj = *edits[0];
        const QString tag = QStringLiteral("TAG");
        qint64 n = 0;
        for (int i = 0; i < 10000; ++i) {
            ScriptValue v;
            obj.getProperty(tag, v);
            n += v.toInt();
        }
        native.push_back(double(t.nsecsElapsed()) / 1e6);
        nativeCpu.push_back(cpuMs() - c);
        checksum += n;
    }
    out << "rounds: " << rounds << " (checksum " << checksum << ")\n";
    out << "medians, wall / thread CPU:\n";
    out << "compile + run, 500 lines, 50 handlers attached: " << median(compileRun) << " / " << median(compileRunCpu) << " ms\n";
    out << "handler, 10,000 property reads through the bridge: " << median(handler) << " / " << median(handlerCpu) << " ms\n";
    out << "C++ floor, 10,000 direct getProperty calls: " << median(native) << " / " << median(nativeCpu) << " ms\n";
    return 0;
}
