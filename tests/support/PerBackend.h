// One fixture per backend for a whole test program, made when the first
// test of its backend row needs it, so that a table of many rows does not
// build an installation per row:
//   PerBackend<Env> environments;
//   ...
//   PER_BACKEND(env, environments); // Env *env, or a skip without PostgreSQL
// and `environments.clear()` in cleanupTestCase().
#pragma once

#include "TestInstallation.h"

#include <QTest>

#include <map>
#include <memory>

template <typename Env>
class PerBackend
{
public:
    // The row's fixture; null when its backend is not available here.
    Env *current()
    {
        QFETCH_GLOBAL(QString, backend);
        std::unique_ptr<Env> &env = mEnvironments[backend];
        if (!env) {
            std::unique_ptr<TestInstallation> inst = TestInstallation::forCurrentBackend();
            if (!inst)
                return nullptr;
            env = std::make_unique<Env>(std::move(inst));
        }
        return env.get();
    }
    void clear() { mEnvironments.clear(); }

private:
    std::map<QString, std::unique_ptr<Env>> mEnvironments;
};

#define PER_BACKEND(var, environments)                                                                                 \
    auto *var = (environments).current();                                                                              \
    if (!var)                                                                                                          \
        QSKIP("PostgreSQL não disponível neste teste");
