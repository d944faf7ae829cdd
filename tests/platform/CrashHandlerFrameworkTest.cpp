#include "tests/platform/CrashInChild.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>
#include <regex>
#include <sys/mman.h>

namespace
{
volatile char* const unwritable =
    static_cast<volatile char*> (::mmap (nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));

void crashInAThreadPoolJob()
{
    juce::ThreadPool pool (1);
    pool.addJob ([] { *unwritable = 1; });
    for (;;)
        ::pause();
}
} // namespace

// The framework's classes of its own source files, and its lambdas, are in no dynamic symbol table.
TEST (CrashHandler, NamesTheFrameworksInternalClassesAndLambdas)
{
    const auto death = crashInChild (crashInAThreadPoolJob);

    ASSERT_FALSE (death.hung) << death.report;
    ASSERT_TRUE (WIFSIGNALED (death.status));
    for (const auto* frame :
         {R"(\d+: kestrova_crash_tests: juce::ThreadPool::ThreadPoolThread::run\(\) \+ 0x)",
          R"(\d+: kestrova_crash_tests: juce::Thread::createNativeThread\([^\r\n]*\{lambda\(void\*\)#1\})"})
        EXPECT_TRUE (std::regex_search (death.report, std::regex{frame})) << frame << "\n" << death.report;
}
