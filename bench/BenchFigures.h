#pragma once

// The lines for scripts that every benchmark prints after its table:
// "RATIO <name> <rows> <ours/raw>" and "EXCESS <name> <rows> <ms above raw>";
// a failed check, which fails the run; resident memory.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

namespace bench {

inline std::vector<std::string> &figures()
{
    static std::vector<std::string> f;
    return f;
}

inline void figure(const char *kind, const std::string &name, int rows, double value)
{
    char line[200];
    snprintf(line, sizeof line, "%s %s %d %.4f", kind, name.c_str(), rows, value);
    figures().emplace_back(line);
}

inline void printFigures()
{
    for (const std::string &line : figures())
        printf("%s\n", line.c_str());
}

inline int &failedChecks()
{
    static int n = 0;
    return n;
}

// A figure from work that did not do what it should measures nothing: the
// benchmark stops and the run exits non-zero.
inline void fail(benchmark::State &state, const std::string &why)
{
    ++failedChecks();
    fprintf(stderr, "check failed: %s\n", why.c_str());
    state.SkipWithError(why.c_str());
}

// The figures, then the run's exit status.
inline int finishRun()
{
    printFigures();
    if (failedChecks())
        fprintf(stderr, "%d check(s) failed\n", failedChecks());
    return failedChecks() ? 1 : 0;
}

// The process's resident memory: sees the column arrays' own mappings, which
// the heap's statistics do not.
inline size_t residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// Per-iteration times vary with the disk's flushes; the median does not.
// The resident memory `work` adds at its peak, in MB: the peak is reset
// (clear_refs), the work done, and the peak (VmHWM) read back.
template <class F> double addedPeakMb(F &&work)
{
    if (FILE *f = fopen("/proc/self/clear_refs", "w")) {
        fputs("5", f);
        fclose(f);
    }
    const size_t before = residentBytes();
    work();
    long peakKb = 0;
    if (FILE *f = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, f))
            if (sscanf(line, "VmHWM: %ld kB", &peakKb) == 1)
                break;
        fclose(f);
    }
    return std::max(0.0, (double(peakKb) * 1024.0 - double(before)) / (1024.0 * 1024.0));
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Each side pays its own log's checkpoints; the two take turns at going
// first all the same, so neither always meets a cold cache.
template <class A, class B> void inTurn(bool &oursFirst, A &&ours, B &&raw)
{
    if (oursFirst) {
        ours();
        raw();
    } else {
        raw();
        ours();
    }
    oursFirst = !oursFirst;
}

} // namespace bench
