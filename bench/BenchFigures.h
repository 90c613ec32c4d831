#pragma once

// The lines for scripts that every benchmark prints after its table:
// "RATIO <name> <rows> <ours/raw>" and "EXCESS <name> <rows> <ms above raw>".
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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

// Per-iteration times vary with the disk's flushes; the median does not.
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
