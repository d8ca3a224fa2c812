// Rewrite time per statement of the client's statement corpus (tests/corpus/statements.txt): cold (no
// cache) against cached. Goal: a cached rewrite takes at most 20 µs.
// Usage: bench_dialect [--verbose] [corpus file] [rounds]
#include "common/BenchReport.h"
#include "platform/dataserver/dialect/Rewriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Entry
{
    QString name;
    QString sql;
};

// The corpus format: "@@ <line> <kind> [procedure]" starts an entry, ':' lines right after it are bind
// values, '#' lines there are comments, every other line up to the next "@@" is the statement (a line
// ending in "\r" ends in CR LF). Entries without text (procedure calls by name) are skipped.
QList<Entry> readCorpus(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Entry> entries;
    bool inHeader = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("@@"))) {
            entries.append({line.mid(2).trimmed(), QString()});
            inHeader = true;
            continue;
        }
        if (entries.isEmpty())
            continue;
        if (inHeader && (line.startsWith(QLatin1Char(':')) || line.startsWith(QLatin1Char('#'))))
            continue;
        inHeader = false;
        QString& sql = entries.last().sql;
        if (line.endsWith(QLatin1String("\\r")))
            sql += line.chopped(2) + QLatin1String("\r\n");
        else
            sql += line + QLatin1Char('\n');
    }
    QList<Entry> statements;
    for (Entry& e : entries) {
        e.sql = e.sql.trimmed();
        if (!e.sql.isEmpty())
            statements.append(e);
    }
    return statements;
}

// Median time of one call in microseconds, measured over batches to get above the timer's grain.
template <typename F> double medianMicros(int rounds, int batch, F&& call)
{
    std::vector<double> samples;
    samples.reserve(size_t(rounds));
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < batch; ++i)
            call();
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0 / batch);
    }
    return hbbench::median(samples);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool verbose = args.removeAll(QStringLiteral("--verbose")) > 0;
    const QString path = !args.isEmpty() ? args[0] : QStringLiteral(HB_DIALECT_CORPUS);
    const int rounds = args.size() > 1 ? qMax(3, args[1].toInt()) : 15;
    const QList<Entry> corpus = readCorpus(path);
    if (corpus.isEmpty()) {
        std::fprintf(stderr, "No statements in %s\n", qPrintable(path));
        return 2;
    }

    hb::dialect::Rewriter rewriter;
    if (verbose)
        std::printf("%-40s %6s %10s %10s %8s\n", "statement", "chars", "cold µs", "cached µs", "ratio");
    double worstCached = 0;
    double coldOfWorst = 0;
    QString worstName;
    double sumCold = 0;
    double sumCached = 0;
    int failures = 0;
    for (const Entry& e : corpus) {
        try {
            rewriter.translate(e.sql); // warm the cache
        } catch (const hb::dialect::DialectError& error) {
            std::printf("%s rejected: %s\n", qPrintable(e.name), qPrintable(error.message()));
            ++failures;
            continue;
        }
        const double cold = medianMicros(rounds, 20, [&] { (void)hb::dialect::Rewriter::translateUncached(e.sql); });
        // A statement from the wire is a fresh copy of the text, not the cached string itself.
        const QString fromWire(e.sql.constData(), e.sql.size());
        const double cached = medianMicros(rounds, 200, [&] { (void)rewriter.translate(fromWire); });
        if (cached > worstCached) {
            worstCached = cached;
            coldOfWorst = cold;
            worstName = e.name;
        }
        sumCold += cold;
        sumCached += cached;
        if (verbose)
            std::printf("%-40s %6lld %10.2f %10.3f %7.0fx\n", qPrintable(e.name), (long long)e.sql.size(), cold, cached,
                        cold / cached);
    }
    const int n = int(corpus.size()) - failures;
    std::printf("dialect: %d statements, mean cold %.2f µs, mean cached %.3f µs; worst cached %.3f µs (entry %s)\n", n,
                sumCold / n, sumCached / n, worstCached, qPrintable(worstName));
    hbbench::report("dialect_cached_mean", sumCached / n, sumCold / n, "us", "<=20us");
    hbbench::report("dialect_cached_worst", worstCached, coldOfWorst, "us", "<=20us");
    return failures == 0 ? 0 : 1;
}
