// Measures the form-script interpreter: compiling and running a 500-line
// script that attaches 50 handlers (what a window does at the end of its
// construction), and one handler reading a property 10,000 times through the
// object bridge, beside the same 10,000 reads made directly in C++ (the
// floor any interpreter stands on). Twice: over plain host objects, and over
// real edits (offscreen) through the window's objects and property facade.
// No Qt script engine is installed here to stand beside it.
//
// Usage: bench_formscript [--rounds N]

#include "../tests/engine/FakeScriptObject.h"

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

// 50 handlers of 8 lines, a reader handler of `property`, globals and a
// main block that attaches every handler: 500 lines.
QStringList scriptLines(const QString &property)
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
          << QStringLiteral("  for i := 1 to 10000 do n := n + Sender.%1;").arg(property) << "  Count := n;" << "end;";
    lines << "begin";
    for (int i = 1; i <= 50; ++i)
        lines << QStringLiteral("  Edit%1.OnExit := Edit%1Exit;").arg(i);
    lines << "  Edit1.OnClick := Reader;";
    while (lines.size() < 499)
        lines << "  Count := Count + 1;";
    lines << "end.";
    return lines;
}

struct Figures
{
    std::vector<double> compileRun, handler, floor, compileRunCpu, handlerCpu, floorCpu;

    void print(QTextStream &out, const char *what, const char *floorText) const
    {
        out << what << ", medians, wall / thread CPU:\n";
        out << "  compile + run, 500 lines, 50 handlers attached: " << median(compileRun) << " / "
            << median(compileRunCpu) << " ms\n";
        out << "  handler, 10,000 property reads through the bridge: " << median(handler) << " / " << median(handlerCpu)
            << " ms\n";
        out << "  C++ floor, 10,000 " << floorText << ": " << median(floor) << " / " << median(floorCpu) << " ms\n";
    }
};

// One round: compile and run the script over `objects`, call the reader
// with `sender`, then the C++ floor.
template<typename Floor>
qint64 round(Figures &f, const QStringList &lines, const QList<std::pair<QString, std::shared_ptr<ScriptObject>>> &objects,
             const std::shared_ptr<ScriptObject> &sender, Floor floor)
{
    QElapsedTimer t;
    double c = cpuMs();
    t.start();
    FormScript script;
    for (const auto &[name, object] : objects)
        script.addObject(name, object);
    script.addHostProcedure("procedure EditFocus(TableName : String; FieldName : String)");
    script.setLines(lines);
    script.compile();
    script.run();
    f.compileRun.push_back(double(t.nsecsElapsed()) / 1e6);
    f.compileRunCpu.push_back(cpuMs() - c);

    QList<ScriptValue> senderArgs{ScriptValue::fromObject(sender)};
    c = cpuMs();
    t.restart();
    script.call(QStringLiteral("Reader"), senderArgs);
    f.handler.push_back(double(t.nsecsElapsed()) / 1e6);
    f.handlerCpu.push_back(cpuMs() - c);

    c = cpuMs();
    t.restart();
    const qint64 n = floor();
    f.floor.push_back(double(t.nsecsElapsed()) / 1e6);
    f.floorCpu.push_back(cpuMs() - c);
    return n;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 200;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = args[++i].toInt();
    }
    QTextStream out(stdout);

    // Everything the host owns is built before any clock starts.
    const QStringList fakeLines = scriptLines(QStringLiteral("Tag"));
    const QStringList widgetLines = scriptLines(QStringLiteral("Left"));
    QList<std::pair<QString, std::shared_ptr<ScriptObject>>> fakes;
    for (int i = 1; i <= 50; ++i) {
        auto e = std::make_shared<FakeScriptObject>("TDBEdit");
        e->properties = {{"TEXT", ScriptValue::fromString(QStringLiteral(" texto %1 ").arg(i))},
                         {"COLOR", ScriptValue::fromInt(0)}, {"TAG", ScriptValue::fromInt(i)}};
        fakes.append({QStringLiteral("Edit%1").arg(i), e});
    }
    QWidget window;
    QList<QLineEdit *> edits;
    for (int i = 1; i <= 50; ++i) {
        auto *e = new QLineEdit(QStringLiteral(" texto %1 ").arg(i), &window);
        e->setGeometry(10, 10 + i * 23, 120, 21);
        edits << e;
    }
    const auto registry = std::make_shared<ScriptObjects::Registry>([](const std::function<void()> &f) { f(); });
    QList<std::pair<QString, std::shared_ptr<ScriptObject>>> controls;
    for (int i = 0; i < edits.size(); ++i)
        controls.append({QStringLiteral("Edit%1").arg(i + 1), registry->control(edits[i])});

    Figures onFakes, onWidgets;
    qint64 checksum = 0;
    const QString tag = QStringLiteral("TAG");
    const QString left = QStringLiteral("LEFT");
    for (int r = 0; r < rounds; ++r) {
        // Interleaved: each round measures both hosts.
        checksum += round(onFakes, fakeLines, fakes, fakes[0].second, [&] {
            qint64 n = 0;
            for (int i = 0; i < 10000; ++i) {
                ScriptValue v;
                fakes[0].second->getProperty(tag, v);
                n += v.toInt();
            }
            return n;
        });
        checksum += round(onWidgets, widgetLines, controls, controls[0].second, [&] {
            qint64 n = 0;
            for (int i = 0; i < 10000; ++i)
                n += ControlProperties::get(edits[0], left)->toInt();
            return n;
        });
    }
    out << "rounds: " << rounds << " (checksum " << checksum << ")\n";
    onFakes.print(out, "plain host objects", "direct getProperty calls");
    onWidgets.print(out, "real edits through the facade", "facade reads of Left from C++");
    return 0;
}
