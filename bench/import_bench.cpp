// Speed of the people import: a file of the 20,000 people of a fabricated roster (fabricator
// seed 1, with their households, roles and events as the export writes them) imported into an
// empty roster, as `kestrova-cli people import` does it. Each iteration starts from a fresh
// roster; making the file is not timed.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "bench/bench_main.h"
#include "document/roster.h"
#include "domain/fabricate.h"
#include "domain/people_exchange.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "foundation/tagged_file.h"

namespace {

QTemporaryDir* gDir = nullptr;

// The export of every column of every person and household of a fabricated roster, written
// once per process.
QString PeopleFile(int people) {
    static QString path;
    static int madeFor = -1;
    if (madeFor == people)
        return path;
    auto roster = std::make_unique<TRoster>();
    TFabricateOptions o;
    o.Seed = 1;
    o.People = people;
    FabricateRoster(*roster, o);
    const QStringList titles = PeopleColumnTitles().mid(0, icNewID);
    QString columns;
    QStringList quoted;
    for (int i = 0; i < titles.size(); ++i) {
        columns += QString::number(i) + u';';
        quoted << u'"' + titles[i] + u'"';
    }
    QString text = quoted.join(u'\t') + QStringLiteral("\r\n");
    for (TPerson* p : roster->Personnel->Items())
        if (p->PersonType == ptPerson || p->PersonType == ptHousehold)
            text += p->AsExportText(QStringLiteral("\t"), columns) + QStringLiteral("\r\n");
    path = gDir->filePath(QStringLiteral("people-%1.txt").arg(people));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return QString();
    madeFor = people;
    return path;
}

void BM_PeopleImport(benchmark::State& state) {
    const int people = static_cast<int>(state.range(0));
    const QString file = PeopleFile(people);
    if (file.isEmpty()) {
        state.SkipWithError("the people file could not be written");
        return;
    }
    // The columns whose titles match, as the command line takes them.
    const QString columns = TImportFile(file).ImportColumns;
    int imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto roster = std::make_unique<TRoster>();
        roster->Load(kUntitled, false);
        state.ResumeTiming();
        if (!roster->Personnel->ImportDelimited(file, false, false, true, columns)) {
            state.SkipWithError("the import failed");
            return;
        }
        imported = roster->Personnel->Count();
        state.PauseTiming();
        roster.reset();
        state.ResumeTiming();
    }
    state.counters["entries"] = imported;
}
BENCHMARK(BM_PeopleImport)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    gDir = &dir;
    UseConfigurationIn(dir);
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
