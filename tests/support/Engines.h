#pragma once

#include <gtest/gtest.h>
#include <ostream>
#include <string>

// The two engines a test can run on: the SQLite file through the embedded
// provider, or the run's PostgreSQL server through psqlODBC.
enum class Engine { Sqlite, Postgres };
inline void PrintTo(Engine e, std::ostream *os) { *os << (e == Engine::Sqlite ? "SQLite" : "PostgreSQL"); }

// Instantiates a suite parameterised by Engine on both, named in the test's name.
#define PERLONA_ON_BOTH_ENGINES(suite)                                                                     \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values(Engine::Sqlite, Engine::Postgres),         \
                             [](const auto &info) {                                                     \
                                 return std::string(info.param == Engine::Sqlite ? "SQLite" : "PostgreSQL"); \
                             })
