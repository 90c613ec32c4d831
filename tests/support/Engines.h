#pragma once

#include <gtest/gtest.h>
#include <ostream>
#include <string>

// The two engines a test can run on: the SQLite file through the embedded
// provider, or the run's PostgreSQL server through psqlODBC.
enum class Engine { Sqlite, Postgres };
inline std::string engineName(Engine e) { return e == Engine::Sqlite ? "SQLite" : "PostgreSQL"; }
inline void PrintTo(Engine e, std::ostream *os) { *os << engineName(e); }

// Instantiates a suite parameterised by Engine on both, named in the test's name.
#define PERLONA_ON_BOTH_ENGINES(suite)                                                                     \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values(Engine::Sqlite, Engine::Postgres),         \
                             [](const auto &info) { return engineName(info.param); })

// Instantiates a suite parameterised by (Engine, case) on both engines with
// every case of the generator `cases`, named "<engine>_<case name>".
#define PERLONA_CASES_ON_BOTH_ENGINES(prefix, suite, cases)                                                \
    INSTANTIATE_TEST_SUITE_P(prefix, suite,                                                                \
                             ::testing::Combine(::testing::Values(Engine::Sqlite, Engine::Postgres), cases), \
                             [](const auto &info) {                                                       \
                                 return engineName(std::get<0>(info.param)) + "_" +                       \
                                        std::string(std::get<1>(info.param).name);                         \
                             })
